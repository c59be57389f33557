// The start-up script's run handler: checks :util:, adds :zorl_db:, makes
// sure the three tables exist with their keys, opens the main window, waits
// for it, and empties the file list table when it has closed.
#pragma once

#include "host/ui/code_unit.h"

namespace launcher {

void registerStartupScript(host::ui::CodeRegistry& registry);

}  // namespace launcher
