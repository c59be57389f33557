#ifdef ZORBEL_WITH_QT

#include "app/qt_start.h"

#include <QApplication>
#include <QGuiApplication>
#include <iostream>
#include <memory>
#include <vector>

#include "host/qt/qt_desktop.h"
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
                 const std::function<void()>& beforeStart) {
    QtArgs args(argc, argv);
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) {
        own = std::make_unique<QApplication>(args.argc, args.argv.data());
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::cerr << "zorbel: the Qt desktop needs a QApplication\n";
        return 2;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Zorbel");

    host::qt::QtDesktop desktop(rt);
    rt.setDesktop(&desktop);
    if (beforeStart) beforeStart();

    std::string reason;
    host::Value result = rt.playFile(startupScript, ":util:zorl\\zorl.ssl", &reason);
    int code = 0;
    if (result.isUndefined()) {
        std::cerr << "zorbel: the start-up script " << startupScript.string() << " cannot be played: " << reason
                  << "\n";
        code = 2;
    }
    // Documents opened beside the main window live on until the last closes.
    desktop.runUntil([&rt] { return rt.windows().empty(); });
    rt.closeAllWindows();
    rt.collectClosed();
    rt.setDesktop(nullptr);
    return code;
}

host::scripted::ScriptedDesktop::Snapshotter makeSnapshotter(int argc, char** argv) {
    // The application made here lives as long as the snapshotter, which the
    // scripted desktop drops before zorbel ends.
    struct Painting {
        std::unique_ptr<QtArgs> args;
        std::unique_ptr<QGuiApplication> app;
    };
    auto painting = std::make_shared<Painting>();
    return [painting, argc, argv](host::ui::Form& form, const std::string& file, std::string* reason) {
        if (!QCoreApplication::instance()) {
            painting->args = std::make_unique<QtArgs>(argc, argv, std::vector<std::string>{"-platform", "offscreen"});
            painting->app = std::make_unique<QGuiApplication>(painting->args->argc, painting->args->argv.data());
        }
        return host::qt::saveSnapshot(form, file, reason);
    };
}

}  // namespace app

#endif  // ZORBEL_WITH_QT
