/*
 * Passes one registry to the start-up script, the main window and the dialogs in turn, so that a
 * runtime can run their compiled code.
 */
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
