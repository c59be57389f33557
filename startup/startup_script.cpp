// The start-up script's compiled code unit: checks :util:, adds :zorl_db:, makes
// the launcher's tables, opens the main window and waits for it.
#include "startup/startup_script.h"

#include "host/data/filesystem.h"
#include "host/data/table_file.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"
#include "host/ui/table_ops.h"
#include "startup/launcher_names.h"

namespace launcher {

using host::ui::FormHandle;
using host::ui::Runtime;
using host::ui::TableHandle;

namespace {

class StartupScript : public host::script::CompiledScript {
public:
    explicit StartupScript(Runtime& rt) : rt_(rt) {}

    host::Value run() override {
        // 1. Without :util: nothing at all is done.
        if (rt_.aliases().getAliasPath(kUtilAlias).empty()) {
            rt_.MsgInfo("Zorbel", std::string("Alias :util: needs to be defined before ") +
                                      "Zorbel can run. See the README file.");
            return {};
        }
        // 2. The alias of the system's own directory, unless the host knows it already.
        if (rt_.aliases().getAliasPath(kOwnAlias).empty())
            rt_.aliases().addAlias(kOwnAlias, "Standard",
                                   rt_.aliases().getAliasPath(kUtilAlias) + "\\" + kOwnFolderName);
        const std::string fileList = kOwnAlias + kFileListTable;
        const std::string config = kOwnAlias + kConfigTable;
        const std::string history = kOwnAlias + kHistoryTable;

        // 3. A listing of a name that is not expected to exist makes fselect exist.
        rt_.EnumFileList("bla.bla", fileList).discard();

        // 4. and 5. The configuration and the history, created when missing.
        if (tableMissing(config))
            host::ui::CreateTable(rt_, config, {{"Category", "A1"}, {"Value", "A40"}}).discard();
        if (tableMissing(history)) host::ui::CreateTable(rt_, history, {{"Name", "A80"}}).discard();

        // 6. and 7. The keys, built before the main window opens.
        TableHandle table(rt_);
        table.Attach(fileList).discard();
        table.Index({"Name"}).discard();
        table.UnAttach();
        table.Attach(config).discard();
        table.Index({"Category", "Value"}).discard();
        table.UnAttach();

        // 8. The main window, waited for; then the file list is emptied.
        FormHandle mainWindow(rt_);
        if (mainWindow.Open(kMainWindowForm)) {
            mainWindow.Wait();
            mainWindow.Close();
            host::ui::EmptyTable(rt_, fileList).discard();
        } else {
            rt_.MsgInfo("Zorbel", "Could not open the form '" + kMainWindowForm + "'.");
        }
        return {};
    }

private:
    // The existence test of steps 4 and 5, for a table named without its
    // extension. A table file of 0 bytes is a creation that a kill cut
    // short: it counts as missing, so it is made.
    bool tableMissing(const std::string& table) {
        const std::string name = table + host::data::kTableExt;
        if (!host::data::isFile(rt_.names(), name)) return true;
        auto file = rt_.resolve(name);
        return file && host::data::tablefile::isUnfinishedTable(*file);
    }

    Runtime& rt_;
};

}  // namespace

void registerStartupScript(host::ui::Runtime& rt) {
    rt.compiledScripts().add(kStartupUnit, [&rt] { return std::make_unique<StartupScript>(rt); });
}

}  // namespace launcher
