// What the Qt desktop's tests share: the application on the offscreen
// platform, a throw-away workspace with a runtime, a driver that plays
// input steps from inside the desktop's event loops, and real Qt input at
// the painted places of a form's objects.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/data/structure.h"
#include "host/qt/qt_desktop.h"
#include "host/qt/form_window.h"
#include "host/ui/runtime.h"
#include "tests/support/temp_dir.h"

namespace qttest {

QApplication& qtApp();

// A new workspace (optionally the demo one) with a runtime on it that knows
// the launcher's code units.
class Workspace {
public:
    explicit Workspace(bool demo = false);
    ~Workspace();

    const std::filesystem::path& dir() const { return dir_; }
    host::ui::Runtime& rt() { return *rt_; }
    std::filesystem::path startupScript() const { return dir_ / "util" / "zorl" / "zorl.ssl"; }

    // Writes a form file under the workspace (e.g. "form/test.fsl").
    void writeFile(const std::string& relative, const std::string& text);
    // Makes a table by host name with these fields and records.
    void makeTable(const std::string& hostName, const std::vector<std::pair<std::string, std::string>>& fields,
                   const std::vector<host::data::Record>& records);
    std::vector<host::data::Record> records(const std::string& hostName);

private:
    std::unique_ptr<TempDir> folder_;
    std::filesystem::path dir_;
    std::unique_ptr<host::ui::Runtime> rt_;
};

// Steps of input, each run once its condition holds. The driver looks every
// few milliseconds, also while a step's own input waits in a nested loop
// (a dialog the step opened), so the next step can answer that dialog.
class Driver {
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    Driver& when(std::string what, Condition c, Action a);
    Driver& then(std::string what, Action a);
    // `giveUp` ends the run when a step never gets its condition (closes
    // boxes and windows); it also runs when the program hasn't ended
    // `timeoutMs` after the last step.
    void start(Action giveUp, int timeoutMs = 8000);

    bool finished() const { return !failed_ && next_ == steps_.size(); }
    const std::string& failure() const { return failure_; }

private:
    void tick();
    void schedule();
    struct Step {
        std::string what;
        Condition cond;
        Action act;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool failed_ = false;
    std::string failure_;
    Action giveUp_;
    int timeoutMs_ = 8000;
    std::unique_ptr<QObject> context_;
    QElapsedTimer since_;
};

// A test with the Qt desktop on a new workspace; what windows it leaves open
// are closed after it.
class DesktopTest : public ::testing::Test {
protected:
    explicit DesktopTest(bool demoWorkspace = false) : ws_(demoWorkspace) {}
    void SetUp() override;
    void TearDown() override;
    // Opens a form (or loads it in design mode) and runs the desktop with
    // the driver's steps until the form has closed; form_ is the form.
    void runForm(Driver& d, const std::string& form, bool design = false);
    // Runs the desktop with the driver's steps until every window has closed.
    void runUntilClosed(Driver& d);

    Workspace ws_;
    std::unique_ptr<host::qt::QtDesktop> desktop_;
    host::ui::Form* form_ = nullptr;
};

// Closes popups and message boxes, then every host window.
void abandon(host::ui::Runtime& rt);

// The visible window of an open form with this title; null when none.
host::qt::FormWindow* windowTitled(const std::string& title);
// The visible message box with this title; null when none.
QWidget* messageBoxTitled(const std::string& title);

// Real Qt input at the painted place of an object ("FSelect.Name", row 2).
void click(host::qt::FormWindow* w, const std::string& object, long row = 0,
           Qt::MouseButton button = Qt::LeftButton);
void doubleClick(host::qt::FormWindow* w, const std::string& object, long row = 0);
void wheel(host::qt::FormWindow* w, const std::string& object, int notches);
void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier);
void type(QWidget* w, const std::string& text);
// Clicks an item of the open drop-down list of a window.
bool pickFromList(host::qt::FormWindow* w, const std::string& item);

// The colour at a page point (twips) of an image painted at `factor`.
QColor colorAt(const QImage& img, int xTwips, int yTwips, double factor = 1.0);
// Whether any pixel of a page rect (twips) differs clearly from `background`.
bool inkIn(const QImage& img, const host::Rect& twips, const QColor& background, double factor = 1.0);

}  // namespace qttest
