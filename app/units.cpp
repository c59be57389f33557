// Registers the launcher's compiled code units (the start-up script, the main
// window, the dialogs) with a runtime, in one place for both desktops.
#include "app/units.h"

#include "dialogs/dialogs.h"
#include "mainwindow/main_window.h"
#include "startup/startup_script.h"

namespace app {

void registerLauncherUnits(host::ui::Runtime& rt) {
    launcher::registerStartupScript(rt);
    launcher::registerMainWindow(rt.code());
    launcher::registerDialogs(rt.code());
}

}  // namespace app
