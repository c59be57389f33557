// Registers the launcher's compiled code units with a runtime.
#pragma once

#include "host/ui/runtime.h"

namespace app {

void registerLauncherUnits(host::ui::Runtime& rt);

}  // namespace app
