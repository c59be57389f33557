#include "startup/startup_script.h"

#include "host/data/filesystem.h"
#include "host/data/table_file.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"
#include "host/ui/table_ops.h"

namespace launcher {

using host::ui::Event;
using host::ui::EventKind;
using host::ui::FormHandle;
using host::ui::Runtime;
using host::ui::TableHandle;

namespace {

class StartupScript : public host::ui::CodeUnit {
public:
    explicit StartupScript(Runtime& rt) : rt_(rt) {}

    void run(Event&) {
        // 1. Without :util: nothing at all is done.
        if (rt_.aliases().getAliasPath("util").empty()) {
            rt_.MsgInfo("Zorbel", std::string("Alias :util: needs to be defined before ") +
                                      "Zorbel can run. See the README file.");
            return;
        }
        // 2. The alias of the system's own directory, unless the host knows it already.
        if (rt_.aliases().getAliasPath("zorl_db").empty())
            rt_.aliases().addAlias(":zorl_db:", "Standard", rt_.aliases().getAliasPath("util") + "\\zorl");

        // 3. A listing of a name that is not expected to exist makes fselect exist.
        rt_.EnumFileList("bla.bla", ":zorl_db:fselect").discard();

        // 4. and 5. The configuration and the history, created when missing.
        if (tableMissing(":zorl_db:fconfig.db"))
            host::ui::CreateTable(rt_, ":zorl_db:fconfig", {{"Category", "A1"}, {"Value", "A40"}}).discard();
        if (tableMissing(":zorl_db:fhistory.db"))
            host::ui::CreateTable(rt_, ":zorl_db:fhistory", {{"Name", "A80"}}).discard();

        // 6. and 7. The keys, built before the main window opens.
        TableHandle table(rt_);
        table.Attach(":zorl_db:fselect").discard();
        table.Index({"Name"}).discard();
        table.UnAttach();
        table.Attach(":zorl_db:fconfig").discard();
        table.Index({"Category", "Value"}).discard();
        table.UnAttach();

        // 8. The main window, waited for; then the file list is emptied.
        FormHandle mainWindow(rt_);
        if (mainWindow.Open(":util:zorl\\zorl")) {
            mainWindow.Wait();
            mainWindow.Close();
            host::ui::EmptyTable(rt_, ":zorl_db:fselect").discard();
        } else {
            rt_.MsgInfo("Zorbel", "Could not open the form ':util:zorl\\zorl'.");
        }
    }

private:
    // The existence test of steps 4 and 5. A table file of 0 bytes is a
    // creation that a kill cut short: it counts as missing, so it is made.
    bool tableMissing(const std::string& name) {
        if (!host::data::isFile(rt_.names(), name)) return true;
        auto file = rt_.resolve(name);
        return file && host::data::tablefile::isUnfinishedTable(*file);
    }

    Runtime& rt_;
};

}  // namespace

void registerStartupScript(host::ui::CodeRegistry& registry) {
    registry.add(kStartupUnit, [](host::ui::Form& f, host::ui::UnitBinder& b) {
        auto unit = std::make_unique<StartupScript>(*f.runtime());
        b.on("#form", EventKind::Run, unit.get(), &StartupScript::run);
        return unit;
    });
}

}  // namespace launcher
