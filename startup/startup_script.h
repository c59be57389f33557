// The start-up script's run handler: checks :util:, adds :zorl_db:, makes
// sure the three tables exist with their keys, opens the main window, waits
// for it, and empties the file list table when it has closed.
#pragma once

#include "host/ui/runtime.h"

namespace launcher {

// Registers it as a compiled script of the runtime.
void registerStartupScript(host::ui::Runtime& rt);

}  // namespace launcher
