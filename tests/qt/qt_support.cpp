/*
 * Lets a test run the real program and act on it from within, although the program's event loop
 * has the thread. A Driver holds a queue of steps and looks every 10 ms whether the next condition
 * is true, then runs its action, which finds windows by title and sends input to the centre of a
 * named object. When nothing moves on for too long, abandon closes what is open so that the
 * blocked call returns and the test can report. Workspace supplies the folder and runtime beneath,
 * one QApplication serves all tests, and the pixel helpers read painted images in twips.
 */
#include "tests/qt/qt_support.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>

#include "app/units.h"
#include "app/workspace.h"
#include "host/data/aliases.h"
#include "host/data/cursor.h"
#include "host/data/table.h"
#include "host/qt/list_popup.h"
#include "tests/support/result_check.h"

namespace fs = std::filesystem;

namespace qttest {

namespace {
// A static inside a function exists from its first use, so qtApp and the environment below share
// it whatever the order in which files are initialised.
std::unique_ptr<QApplication>& application() {
    static std::unique_ptr<QApplication> app;
    return app;
}

// The application goes before the program's statics do.
class QtEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Objects given to deleteLater are freed by an event loop, and none runs any more at this
        // point. They are freed here, while the application they need still exists.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        application().reset();
    }
};
// Initialising this constant registers the environment before the tests start. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

// The offscreen platform's notes on what it can't do are noise here.
QtMessageHandler standardHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (msg.startsWith("This plugin does not support") || msg.startsWith("QStandardPaths:")) return;
    if (standardHandler) standardHandler(type, ctx, msg);
}

// Makes the application on the first call and returns the same one afterwards. argc and argv are
// static because QApplication keeps referring to them for as long as it lives.
QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test_qt";
    static char* argv[] = {name, nullptr};
    auto& app = application();
    if (!app) {
        // The platform is read when the application is constructed, so it has to be set before. A
        // value already in the environment wins, which lets the tests run on a visible desktop.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Installed before the application is built, so that the notes written during its start
        // are filtered too.
        standardHandler = qInstallMessageHandler(quietHandler);
        app = std::make_unique<QApplication>(argc, argv);
        // The tests share one application and close their last window again and again; that must
        // not make it quit.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return *app;
}

// ---------------------------------------------------------------- workspace

Workspace::Workspace(bool demo) {
    // The application comes first, so anything a test builds on its workspace can count on Qt
    // being there.
    qtApp();
    std::string why;
    if (demo) {
        auto d = app::makeDemoWorkspace();
        if (!d) ADD_FAILURE() << why;
        dir_ = d ? *d : fs::path();
    } else {
        folder_ = std::make_unique<TempDir>("qt");
        dir_ = folder_->path;
        if (auto made = app::makeWorkspace(dir_); !made) ADD_FAILURE() << made.reason();
    }
    auto loaded = host::data::Aliases::load(dir_ / "aliases");
    // Failures are only added, because a constructor cannot use the ASSERT macros. With empty
    // aliases the runtime can still be built and the test reports the reason.
    if (!loaded) ADD_FAILURE() << loaded.reason();
    host::data::Aliases aliases = loaded ? std::move(loaded).value() : host::data::Aliases();
    // Has to happen before the aliases are moved into the runtime below.
    aliases.setBase(dir_);
    rt_ = std::make_unique<host::ui::Runtime>(std::move(aliases));
    app::registerLauncherUnits(*rt_);
    rt_->setFailureSink([](const std::string&) {});
}

Workspace::~Workspace() {
    // The runtime goes before the folder, so that nothing of it still uses the files when they are
    // removed.
    rt_.reset();
    // The demo's folder is the program's own making; a TempDir removes the other.
    std::error_code ec;
    // An empty path means the demo could not be made, and there is nothing to remove. The error
    // code keeps a failed removal from throwing out of the destructor.
    if (!folder_ && !dir_.empty()) fs::remove_all(dir_, ec);
}

void Workspace::writeFile(const std::string& relative, const std::string& text) {
    fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    // Binary mode writes the bytes as given, with no change to line ends; an existing file is
    // replaced.
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

void Workspace::makeTable(const std::string& hostName, const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::vector<host::data::Record>& records) {
    auto file = rt_->resolve(hostName, ".db");
    ASSERT_TRUE(file) << hostName;
    std::vector<host::data::FieldDef> defs;
    // Each type text must be one that parse accepts, since its result is dereferenced at once.
    for (auto& [n, t] : fields) defs.push_back({n, *host::data::FieldType::parse(t)});
    ASSERT_TRUE(ok(host::data::Table::create(*file, defs)));
    // The cursor opens the file just created, so the table must be complete on disk before records
    // go in. They are inserted in the given order, and the first one refused ends the helper.
    auto c = host::data::Cursor::open(*file);
    ASSERT_TRUE(ok(c));
    for (auto& r : records) ASSERT_TRUE(c->insertRecord(r)) << hostName;
}

std::vector<host::data::Record> Workspace::records(const std::string& hostName) {
    auto file = rt_->resolve(hostName, ".db");
    auto c = file ? host::data::Cursor::open(*file) : host::fail("the table " + hostName + " cannot be reached");
    // A table that is missing or cannot be read gives the same empty vector as one without
    // records, so a test should look for a record it expects and not rely on emptiness.
    if (!c) return {};
    return c->records(1, c->nRecords()).valueOr({});
}

// ---------------------------------------------------------------- driver

Driver& Driver::when(std::string what, Condition c, Action a) {
    steps_.push_back({std::move(what), std::move(c), std::move(a)});
    return *this;
}

Driver& Driver::then(std::string what, Action a) {
    // Even with a condition that is true at once, the action waits for its turn in the queue and
    // runs at a later look than the step before it.
    return when(std::move(what), [] { return true; }, std::move(a));
}

void Driver::start(Action giveUp, int timeoutMs) {
    giveUp_ = std::move(giveUp);
    timeoutMs_ = timeoutMs;
    // The timers are bound to this object. When the driver goes, a shot still pending is dropped
    // with it and cannot call into a destroyed driver.
    context_ = std::make_unique<QObject>();
    since_.start();
    schedule();
}

// A timer is not fired again while its own slot runs, so each look is a new
// single shot, set before the step's input (which may wait in a nested loop).
void Driver::schedule() {
    QTimer::singleShot(10, context_.get(), [this] { tick(); });
}

void Driver::tick() {
    // Returning before the next shot is set ends the polling for good once a step has timed out.
    if (failed_) return;
    schedule();
    if (next_ < steps_.size() && steps_[next_].cond()) {
        // The step is counted and its time restarted before the action runs. An action that opens
        // a modal dialog may not return for many looks, and those nested looks must find the next
        // step, not this one again.
        Action act = steps_[next_++].act;
        since_.restart();
        if (act) act();
        return;
    }
    // Also reached when all steps are done: the program then has the same time to end by itself,
    // and the failure text tells the two cases apart.
    if (since_.elapsed() <= timeoutMs_) return;
    failed_ = true;
    failure_ = next_ < steps_.size() ? "timed out waiting for: " + steps_[next_].what
                                     : "the program did not end after the last step";
    if (giveUp_) giveUp_();
}

// Message boxes, menus and lists may each wait in a loop of their own, and closing one may bring
// up another. So it goes round, letting events run in between, until none is visible, at most ten
// times; the runtime's windows are closed last.
void abandon(host::ui::Runtime& rt) {
    for (int round = 0; round < 10; ++round) {
        bool any = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                box->reject();
                any = true;
            } else if (qobject_cast<QMenu*>(w) || qobject_cast<QListWidget*>(w)) {
                w->close();
                any = true;
            }
        }
        if (!any) break;
        QApplication::processEvents();
    }
    rt.closeAllWindows();
}

// ---------------------------------------------------------------- windows

host::qt::FormWindow* windowTitled(const std::string& title) {
    // Hidden windows and those without a form are passed over, so null can be read as closed. With
    // two windows of the same title the first one found is returned.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* fw = qobject_cast<host::qt::FormWindow*>(w);
        if (fw && fw->isVisible() && fw->form() && fw->windowTitle().toStdString() == title) return fw;
    }
    return nullptr;
}

QWidget* messageBoxTitled(const std::string& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->windowTitle().toStdString() == title) return box;
    }
    return nullptr;
}

// ---------------------------------------------------------------- input

namespace {
// Reports a missing window or object name as a test failure itself, which is why the callers below
// just return when the window is null.
QPoint placeOf(host::qt::FormWindow* w, const std::string& object, long row) {
    host::ui::UIObject* o = w && w->form() ? w->form()->object(object) : nullptr;
    if (!o) {
        ADD_FAILURE() << "no object " << object;
        return {};
    }
    return w->centreOf(*o, row);
}
}  // namespace

void click(host::qt::FormWindow* w, const std::string& object, long row, Qt::MouseButton button) {
    QPoint p = placeOf(w, object, row);
    if (!w) return;
    QTest::mouseClick(w, button, Qt::NoModifier, p);
}

void doubleClick(host::qt::FormWindow* w, const std::string& object, long row) {
    QPoint p = placeOf(w, object, row);
    if (!w) return;
    // What a window system delivers: press, release, double-click, release.
    QPointer<host::qt::FormWindow> alive(w);
    // The first click may already close and destroy the window. The guarded pointer turns null
    // then, and the remaining events are not sent to a dead widget.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
    if (!alive) return;
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    if (!alive) return;
    // The left button caused the event but is no longer held, hence NoButton as the second of the
    // two.
    QMouseEvent up(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

void wheel(host::qt::FormWindow* w, const std::string& object, int notches) {
    QPoint p = placeOf(w, object, 0);
    if (!w) return;
    // Qt counts wheel turns in eighths of a degree, and a usual notch is 15 degrees, so 120.
    // Positive notches turn away from the user: -2 gives -240 and scrolls towards the end.
    QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m) { QTest::keyClick(w, k, m); }

void type(QWidget* w, const std::string& text) { QTest::keyClicks(w, QString::fromStdString(text)); }

bool pickFromList(host::qt::FormWindow* w, const std::string& item) {
    host::qt::ListPopup* list = w ? w->dropDownList() : nullptr;
    // The list must be open already, usually by a click on its button in the line before. False
    // means that it is not, or that no item has exactly this text.
    if (!list || !list->isVisible()) return false;
    auto found = list->findItems(QString::fromStdString(item), Qt::MatchExactly);
    if (found.isEmpty()) return false;
    QRect r = list->visualItemRect(found.front());
    // Item rectangles are in the coordinates of the viewport, so the click goes there and not to
    // the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    return true;
}

// ---------------------------------------------------------------- pixels

QColor colorAt(const QImage& img, int x, int y, double factor) {
    // 15 twips make a pixel at factor 1, and the fraction is cut: 167 gives pixel 11, and 160 at
    // factor 2 gives 320 / 15, pixel 21.
    int px = static_cast<int>(x * factor / 15.0), py = static_cast<int>(y * factor / 15.0);
    if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) return QColor();
    return img.pixelColor(px, py);
}

// True as soon as one pixel in the rectangle stands out from the background. The rectangle is
// clipped to the image, and its right and bottom edges do not belong to it, so one that is empty
// or wholly outside gives false.
bool inkIn(const QImage& img, const host::Rect& r, const QColor& background, double factor) {
    int x0 = static_cast<int>(r.x * factor / 15.0), y0 = static_cast<int>(r.y * factor / 15.0);
    int x1 = static_cast<int>((r.x + r.w) * factor / 15.0), y1 = static_cast<int>((r.y + r.h) * factor / 15.0);
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) {
            QColor c = img.pixelColor(x, y);
            int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue());
            // The three channel differences are added up. On grey 192, a pixel of 170 gives 3 * 22
            // = 66 and is ignored, while black gives 576 and counts.
            if (d > 90) return true;
        }
    }
    return false;
}

void DesktopTest::SetUp() {
    qtApp();
    // The runtime gets only a plain pointer; the fixture owns the desktop and must take it back
    // before destroying it.
    desktop_ = std::make_unique<host::qt::QtDesktop>(ws_.rt());
    ws_.rt().setDesktop(desktop_.get());
}

void DesktopTest::TearDown() {
    ws_.rt().closeAllWindows();
    // Closed windows are collected while the desktop still exists; only then is it detached from
    // the runtime and destroyed.
    ws_.rt().collectClosed();
    ws_.rt().setDesktop(nullptr);
    desktop_.reset();
}

void DesktopTest::runForm(Driver& d, const std::string& form, bool design) {
    host::ui::FormHandle h(ws_.rt());
    ASSERT_TRUE(host::ok(design ? h.Load(form) : h.Open(form)));
    // Keeps the form for the test to look at after the local handle has gone.
    form_ = h.form();
    d.start([this] { abandon(ws_.rt()); });
    // Blocks until the form is closed, by a step or by abandon. The handle is captured by
    // reference, which holds because it outlives this call.
    desktop_->runUntil([&h] { return !h.form()->isOpen(); });
    EXPECT_TRUE(d.finished()) << d.failure();
}

void DesktopTest::runUntilClosed(Driver& d) {
    d.start([this] { abandon(ws_.rt()); });
    // Waits for all windows of the runtime, not for one form, so it suits tests whose steps open
    // further windows.
    desktop_->runUntil([&] { return ws_.rt().windows().empty(); });
    EXPECT_TRUE(d.finished()) << d.failure();
}

}  // namespace qttest
