// Starting zorbel on the Qt desktop (the application and the arguments it keeps),
// and the painter and exporter the scripted desktop's snapshot and export commands use.
#ifdef ZORBEL_WITH_QT

#include "app/qt_start.h"
#include "app/start_sequence.h"

#include <QApplication>
#include <QGuiApplication>
#include <iostream>
#include <memory>
#include <vector>

#include "app/single_instance.h"
#include "host/qt/font_warmup.h"
#include "host/qt/qt_desktop.h"
#include "host/qt/report_export.h"
#include "host/qt/snapshot.h"

namespace app {

namespace {

// Qt keeps references to argc and argv for the application's lifetime.
struct QtArgs {
    int argc = 0;
    std::vector<std::string> store;
    std::vector<char*> argv;

    QtArgs(int n, char** v, std::vector<std::string> extra = {}) {
        if (n > 0 && v)
            store.assign(v, v + n);
        else
            store.push_back("zorbel");
        for (auto& e : extra) store.push_back(e);
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(store.size());
    }
};

}  // namespace

int runQtDesktop(host::ui::Runtime& rt, const std::filesystem::path& startupScript, int argc, char** argv,
                 const std::function<void()>& beforeStart, const std::filesystem::path& workspace) {
    QtArgs args(argc, argv);
    std::unique_ptr<QApplication> own;
    // The fonts load while the application is made and the start-up script
    // opens the tables; done before the application goes.
    host::qt::FontWarmup fonts;
    if (!QCoreApplication::instance()) {
        own = std::make_unique<QApplication>(args.argc, args.argv.data());
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::cerr << "zorbel: the Qt desktop needs a QApplication\n";
        return 2;
    }
    fonts.applicationMade();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Zorbel");

    host::qt::QtDesktop desktop(rt);
    rt.setDesktop(&desktop);
    std::unique_ptr<InstanceServer> server;
    if (!workspace.empty()) server = std::make_unique<InstanceServer>(workspace, [&desktop] { desktop.raiseMainWindow(); });
    const int code = playStartupScript(rt, startupScript, beforeStart, std::cerr);
    // Documents opened beside the main window live on until the last closes.
    desktop.runUntil([&rt] { return rt.windows().empty(); });
    rt.closeAllWindows();
    rt.collectClosed();
    rt.setDesktop(nullptr);
    return code;
}

namespace {

// A GUI application on the offscreen platform, made the first time a painter
// needs one; it lives as long as the snapshotter and the exporter that hold
// it, which the scripted desktop drops before zorbel ends.
struct Painting {
    std::unique_ptr<QtArgs> args;
    std::unique_ptr<QGuiApplication> app;
    int argc;
    char** argv;
    void ensure() {
        if (QCoreApplication::instance()) return;
        args = std::make_unique<QtArgs>(argc, argv, std::vector<std::string>{"-platform", "offscreen"});
        app = std::make_unique<QGuiApplication>(args->argc, args->argv.data());
    }
};

std::shared_ptr<Painting> painting(int argc, char** argv) {
    static std::weak_ptr<Painting> shared;
    auto p = shared.lock();
    if (!p) {
        p = std::make_shared<Painting>();
        p->argc = argc;
        p->argv = argv;
        shared = p;
    }
    return p;
}

}  // namespace

host::scripted::ScriptedDesktop::Snapshotter makeSnapshotter(int argc, char** argv) {
    return [p = painting(argc, argv)](host::ui::Form& form, const std::string& file) {
        p->ensure();
        return host::qt::saveSnapshot(form, file);
    };
}

host::scripted::ScriptedDesktop::Exporter makeExporter(int argc, char** argv) {
    return [p = painting(argc, argv)](host::ui::ReportDocument& doc, const std::string& file) {
        p->ensure();
        return host::qt::exportReportPdf(doc, file);
    };
}

}  // namespace app

#endif  // ZORBEL_WITH_QT
