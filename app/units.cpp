// Registers the launcher's compiled code units (the start-up script, the main
// window, the dialogs) with a runtime's code registry, in one place for both desktops.
#include "app/units.h"

#include "dialogs/dialogs.h"
#include "mainwindow/main_window.h"
#include "startup/startup_script.h"

namespace app {

void registerLauncherUnits(host::ui::CodeRegistry& registry) {
    launcher::registerStartupScript(registry);
    launcher::registerMainWindow(registry);
    launcher::registerDialogs(registry);
}

}  // namespace app
