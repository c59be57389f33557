// runZorbel: reads the options, finds or makes the workspace, sets up the host
// with the scripted or the Qt desktop, and plays the start-up script.
#include "app/zorbel_main.h"

#include <fstream>
#include <memory>

#include "app/chooser_entries.h"
#include "app/demo_folder.h"
#include "app/options.h"
#include "app/start_sequence.h"
#include "app/workspace_access.h"
#include "app/units.h"
#include "app/workspace.h"
#include "app/workspace_lock.h"
#include "host/core/clock.h"
#include "host/data/aliases.h"
#include "host/data/server/server_path.h"
#include "host/scripted/scripted_desktop.h"
#include "host/ui/runtime.h"
#include "startup/launcher_names.h"

#ifdef ZORBEL_WITH_QT
#include "app/qt_start.h"
#include "app/single_instance.h"
#endif

namespace app {

namespace fs = std::filesystem;

namespace {
// The start-up script: zorl/zorl.ssl in the folder of :util: when it is
// defined, else util/zorl/zorl.ssl in the workspace.
fs::path startupScript(host::ui::Runtime& rt, const fs::path& workspace) {
    // An undefined alias and a name that does not resolve both fall through to the workspace's own
    // copy. Neither path is tested for existence here; findStartup does that.
    if (!rt.aliases().getAliasPath(launcher::kUtilAlias).empty()) {
        if (auto p = rt.resolve(launcher::kStartupScript)) return *p;
    }
    return workspace / launcher::kWorkspaceOwnFolder / launcher::kStartupScriptFile;
}
}  // namespace

int runZorbel(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
              [[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
    auto opts = parseOptions(args);
    if (!opts) {
        err << "zorbel: " << opts.reason() << "\n" << usageText();
        return 2;
    }
    if (opts->help) {
        out << usageText();
        return 0;
    }
    if (opts->version) {
        out << launcher::kProgramName << " " << launcher::kVersion << "\n";
        return 0;
    }

    fs::path workspace;
    // Outlives the runtime below, so the demo's tables are closed before it goes.
    std::unique_ptr<DemoFolder> demoFolder;
    std::unique_ptr<WorkspaceLock> workspaceLock;  // held until zorbel ends
    if (opts->demo) {
        auto dir = makeDemoWorkspace();
        if (!dir) {
            err << "zorbel: " << dir.reason() << "\n";
            return 2;
        }
        demoFolder = std::make_unique<DemoFolder>(*dir, opts->keepDemo);
        err << demoFolder->announcement() << std::endl;
        workspace = *dir;
    } else {
        workspace = opts->workspace.empty() ? defaultWorkspace() : fs::path(opts->workspace);
        if (auto problem = aliasFileProblem(workspace); !problem) {
            err << "zorbel: " << problem.reason() << "\n";
            return 2;
        }
        // The lock comes first, so that two programs never make one workspace together.
        std::error_code ec;
        fs::create_directories(workspace, ec);
        auto lock = WorkspaceLock::acquire(workspace);
        if (!lock) {
            err << kAlreadyRunning << std::endl;
#ifdef ZORBEL_WITH_QT
            if (opts->script.empty()) tellAlreadyRunning(workspace, argc, argv);
#endif
            return 2;
        }
        workspaceLock = std::make_unique<WorkspaceLock>(std::move(*lock));
        if (!isWorkspace(workspace)) {
            auto kept = makeWorkspace(workspace);
            if (!kept) {
                err << "zorbel: " << kept.reason() << "\n";
                return 2;
            }
            for (const auto& file : *kept)
                err << "zorbel: the new workspace keeps the existing file " << file << "\n";
            // The chooser starts with the new workspace's own folders.
            if (auto entries = writeStarterEntries(workspace); !entries)
                err << "zorbel: " << entries.reason() << "\n";
        }
    }
    workspace = fs::absolute(workspace);
    auto aliases = host::data::Aliases::load(workspace / "aliases");
    if (!aliases) {
        err << "zorbel: the alias file of " << workspace.string() << " cannot be read: " << aliases.reason() << "\n";
        return 2;
    }
    for (const auto& warning : aliases->warnings()) err << "zorbel: " << warning << "\n";
    // The launcher's own folder and the working directory hold files of every
    // kind (forms, scripts, the query answer): a server holds tables only.
    for (const char* folder : {"util", "work"}) {
        if (host::data::server::isServerUri(aliases->getAliasPath(folder))) {
            err << "zorbel: the alias :" << folder << ": names a server, but it must be a folder: a server holds "
                << "tables only, and :" << folder << ": holds files of every kind\n";
            return 2;
        }
    }
    aliases->setBase(workspace);

    host::ui::Runtime rt(std::move(*aliases));
    registerLauncherUnits(rt);
    if (opts->traceLevel) rt.settings["trace-level"] = std::to_string(*opts->traceLevel);
    if (!opts->clock.empty()) rt.clock().fix(*host::Clock::parseTime(opts->clock));
    if (!opts->date.empty()) rt.clock().fixDate(*host::Clock::parseDate(opts->date));
    if (opts->scriptMemory) rt.settings["script-memory"] = std::to_string(*opts->scriptMemory);
    if (opts->scriptTimeout) rt.settings["script-timeout"] = std::to_string(*opts->scriptTimeout);
    rt.setFailureSink([&err](const std::string& line) { err << "zorbel: " << line << std::endl; });
    // Said once, when a desktop is there to say it; later failed writes there add no box.
    auto unwritable = unwritableParts(workspace);
    auto tellUnwritable = [&rt, &unwritable] {
        if (unwritable.empty()) return;
        for (const fs::path& p : unwritable) rt.noteUnwritable(p);
        rt.MsgInfo(kUnwritableTitle, unwritableText(unwritable));
    };

    // The start-up script as the aliases say now; nothing, said on standard
    // error, when it is missing.
    auto findStartup = [&rt, &workspace, &err]() -> std::optional<fs::path> {
        fs::path startup = startupScript(rt, workspace);
        std::error_code ec;
        if (fs::is_regular_file(startup, ec)) return startup;
        err << "zorbel: the start-up script " << startup.string() << " is missing\n";
        return std::nullopt;
    };

    if (!opts->script.empty()) {
        std::ifstream file;
        std::istream* script = &in;
        if (opts->script != "-") {
            file.open(opts->script);
            if (!file) {
                err << "zorbel: cannot read the input script " << opts->script << "\n";
                return 2;
            }
            script = &file;
        }
        host::scripted::ScriptedDesktop desktop(rt, *script, out);
        rt.setDesktop(&desktop);
#ifdef ZORBEL_WITH_QT
        desktop.setSnapshotter(makeSnapshotter(argc, argv));
        desktop.setExporter(makeExporter(argc, argv));
#endif
        desktop.applyLeadingAliases();
        if (desktop.failed()) return desktop.exitCode();
        auto startup = findStartup();
        if (!startup) return 2;
        const int started = playStartupScript(rt, *startup, tellUnwritable, err);
        desktop.finish();
        rt.setDesktop(nullptr);
        return started != 0 ? started : desktop.exitCode();
    }

#ifdef ZORBEL_WITH_QT
    auto startup = findStartup();
    if (!startup) return 2;
    return runQtDesktop(rt, *startup, argc, argv, tellUnwritable, workspace);
#else
    err << "zorbel: this build has no Qt desktop; use --script\n";
    return 2;
#endif
}

}  // namespace app
