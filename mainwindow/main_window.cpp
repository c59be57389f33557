// The main window's set-up: its handlers, the page's open, the display
// formats, the leveled trace and the form's key prefilter.
#include "mainwindow/main_window.h"

#include "host/core/text.h"
#include "host/ui/form.h"
#include "host/ui/table_ops.h"

namespace launcher {

using host::SmallInt;
using host::Value;
using host::ui::Event;
using host::ui::EventKind;

// A trace-level setting that does not convert to a SmallInt leaves traceLevel at its initial 0,
// which keeps the trace silent. The setting is read here, before a handler can call TraceOutput.
MainWindow::MainWindow(host::ui::Form& form, host::ui::UnitBinder& b) : form_(form), rt_(*form.runtime()) {
    auto it = rt_.settings.find("trace-level");
    if (it != rt_.settings.end()) {
        if (auto level = host::toSmallInt(Value(it->second))) traceLevel = *level;
    }
    auto on = [&](const char* object, EventKind k, void (MainWindow::*h)(Event&)) { b.on(object, k, this, h); };
    on("#form", EventKind::KeyPhysical, &MainWindow::formKeyPhysical);
    on("Page", EventKind::Open, &MainWindow::pageOpen);
    on("NameField", EventKind::NewValue, &MainWindow::nameFieldNewValue);
    on("NameField", EventKind::KeyChar, &MainWindow::nameFieldKeyChar);
    // The context menu needs two of these bindings together: listMouseRightDown sends a MenuAction
    // event to its own target, and the MenuAction binding on the same object brings it to
    // listMenuAction.
    on("FSelect.FSRecord.Name", EventKind::Arrive, &MainWindow::listArrive);
    on("FSelect.FSRecord.Name", EventKind::MouseRightDown, &MainWindow::listMouseRightDown);
    on("FSelect.FSRecord.Name", EventKind::MenuAction, &MainWindow::listMenuAction);
    on("FSelect.FSRecord.Name", EventKind::MouseDouble, &MainWindow::listMouseDouble);
    on("FSelect.FSRecord.Name", EventKind::KeyPhysical, &MainWindow::listKeyPhysical);
    on("FSelect.FSRecord.Name", EventKind::KeyChar, &MainWindow::listKeyChar);
    on("OpenButton", EventKind::PushButton, &MainWindow::openButton);
    on("InputButton", EventKind::PushButton, &MainWindow::inputButton);
    on("DeleteButton", EventKind::PushButton, &MainWindow::deleteButton);
    on("OptionButton", EventKind::PushButton, &MainWindow::optionButton);
    on("AboutButton", EventKind::PushButton, &MainWindow::aboutButton);
    on("ExitButton", EventKind::PushButton, &MainWindow::exitButton);
}

void MainWindow::pageOpen(Event&) {
    TraceOutput(6, "Methode Open betreten");
    TraceOutput(1, std::string(kProgramName) + " " + kCopyright);
    host::ui::TableHandle table(rt_);
    // A table that cannot be attached is passed over without a message, and the page goes on
    // opening.
    if (table.Attach(kOwnFolder + kFileListTable)) {
        table.Empty().discard();
        table.UnAttach();
    }
    SetFormats();
    stayOnTop = false;
    ReadConfig();
}

// Each format is added only when its name is still free but made the default every time, so the
// method can run again on the same runtime. Afterwards 7 March 2024 shows as 7.3.2024 and a True
// as ja.
void MainWindow::SetFormats() {
    TraceOutput(6, "Methode SetFormats betreten");
    host::Formats& f = rt_.formats();
    if (!f.FormatExist("ZBDate")) f.FormatAdd("ZBDate", "dd1m1y3o(%d.%m.%y)");
    f.FormatSetDateDefault("ZBDate");
    if (!f.FormatExist("ZBTime")) f.FormatAdd("ZBTime", "tna(),tnp(),th2m2s2o(%h:%m:%s)");
    f.FormatSetTimeDefault("ZBTime");
    if (!f.FormatExist("ZBLogical")) f.FormatAdd("ZBLogical", "lt(\"ja\"),lf(\"nein\")");
    f.FormatSetLogicalDefault("ZBLogical");
}

void MainWindow::TraceOutput(SmallInt level, const std::string& traceText) {
    // With traceLevel 4, messages of level 1 and 4 are written and those of level 6 and 7 are not.
    // The second test keeps a traceLevel of 0 silent even for a message of level 0.
    if (traceLevel >= level && traceLevel > 0) {
        rt_.tracer().TracerOn();
        rt_.tracer().TracerWrite(rt_.formats().StrVal(Value(rt_.clock().Time())) + " " + traceText);
    }
}

void MainWindow::formKeyPhysical(Event& e) {
    // The choice is made in the prefilter pass alone; outside it the event is left as it came.
    if (!e.IsPreFilter()) return;
    e.DisableDefault();
    // F9 never gets the host's own handling in this window; every other key does.
    if (e.VCharCode() != host::ui::VK_F9) e.EnableDefault();
}

std::string MainWindow::currentName() { return obj("FSelect.FSRecord.Name").text(); }

void registerMainWindow(host::ui::CodeRegistry& registry) {
    // The constructor binds the handlers to this, so the window must keep its address. Handing
    // over the unique_ptr moves the ownership, not the object.
    registry.add(kMainWindowUnit, [](host::ui::Form& f, host::ui::UnitBinder& b) {
        return std::make_unique<MainWindow>(f, b);
    });
}

}  // namespace launcher
