// Registers the launcher's compiled code units with a runtime.
#pragma once

#include "host/ui/code_unit.h"

namespace app {

void registerLauncherUnits(host::ui::CodeRegistry& registry);

}  // namespace app
