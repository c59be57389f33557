#include "app/units.h"

#include "startup/startup_script.h"

namespace app {

void registerLauncherUnits(host::ui::CodeRegistry& registry) { launcher::registerStartupScript(registry); }

}  // namespace app
