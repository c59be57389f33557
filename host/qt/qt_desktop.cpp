// The Qt desktop port: a window per open form, message boxes, popup menus,
// notices and the tracer, and waits as nested Qt event loops.
#include "host/qt/qt_desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "host/qt/accessible_form.h"
#include "host/qt/form_window.h"
#include "host/qt/message_boxes.h"
#include "host/qt/report_window.h"
#include "host/qt/screen_fit.h"
#include "host/data/later_sync.h"

namespace host::qt {

namespace {
// Ties the runtime's forms to Qt windows through two maps keyed by form, one for form windows and
// one for report windows; windowOpened fills them and windowClosed clears the entry. Input enters
// through deliver, which checks that the form may take it, runs it, repaints and wakes the
// innermost wait. Boxes, menus and window changes end in afterCallback for the same reason: they
// may have made a wait's condition true. Notices collect in pendingDetail_ until the next
// information box shows them or the next accepted input drops them.
const int kPollMs = 100;  // how often a wait looks at its condition besides after each input
}

QtDesktop::QtDesktop(ui::Runtime& rt) : rt_(rt) { installAccessibility(); }

// The maps hold guarded pointers, which are null for a window Qt has already destroyed. The others
// are detached from their forms before they are deleted.
QtDesktop::~QtDesktop() {
    for (auto& [form, w] : windows_) {
        if (w) {
            w->detach();
            delete w.data();
        }
    }
    for (auto& [form, w] : reports_) {
        if (w) {
            w->detach();
            delete w.data();
        }
    }
    delete progress_.data();
    delete notice_.data();
    delete scriptNotice_.data();
    delete log_.data();
    delete tracer_.data();
}

// Puts the file sync off until control is back in the event loop, so it doesn't hold up the
// painting. However many paints come before then, one sync is queued.
void QtDesktop::painted() {
    if (syncQueued_ || !data::filesWaitForSync()) return;
    syncQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the sync runs, so that a paint during or after it can queue the next one.
        syncQueued_ = false;
        data::syncPendingFiles();
    });
}

MessageLog& QtDesktop::messageLog() {
    if (!log_) log_ = new MessageLog;
    return *log_;
}

FormWindow* QtDesktop::windowOf(const ui::Form& f) const {
    auto it = windows_.find(&f);
    return it == windows_.end() ? nullptr : it->second.data();
}

ReportWindow* QtDesktop::reportWindowOf(const ui::Form& f) const {
    auto it = reports_.find(&f);
    return it == reports_.end() ? nullptr : it->second.data();
}

QWidget* QtDesktop::widgetOf(const ui::Form& f) const {
    if (FormWindow* w = windowOf(f)) return w;
    return reportWindowOf(f);
}

std::string QtDesktop::clipboardText() {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? c->text().toStdString() : Desktop::clipboardText();
}

void QtDesktop::setClipboardText(const std::string& text) {
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(QString::fromStdString(text));
    else
        Desktop::setClipboardText(text);
}

// A modal active form decides which window comes up; otherwise it is the first open form that has
// a form window, and report windows are passed over.
void QtDesktop::raiseMainWindow() {
    // A dialog that the main window waits for comes with it, in front.
    QWidget* w = nullptr;
    ui::Form* active = rt_.activeForm();
    if (active && rt_.isModal(*active)) w = activeWindow();
    for (auto& f : rt_.windows())
        if (!w) w = windowOf(*f);
    if (!w) return;
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
}

// While a modal form is active, only that form takes input: with dialog B modal over A, A is
// refused and B accepted. A running script shuts out every form.
bool QtDesktop::acceptsInput(const ui::Form& f) const {
    if (!f.isOpen() || scriptRunning_) return false;
    ui::Form* a = rt_.activeForm();
    return !(a && a != &f && rt_.isModal(*a));
}

QWidget* QtDesktop::activeWindow() const {
    ui::Form* a = rt_.activeForm();
    return a ? widgetOf(*a) : nullptr;
}

void QtDesktop::deliver(ui::Form& f, const std::function<void()>& input) {
    if (!acceptsInput(f)) {
        // Refused input brings the active form's window to the front, so the user sees what is
        // waiting for an answer.
        if (QWidget* w = activeWindow()) {
            w->raise();
            w->activateWindow();
        }
        QApplication::beep();
        return;
    }
    pendingDetail_.clear();  // what was noticed before this input explains none of its boxes
    // The desktop's own faults end with this input (a handler's are the
    // handler's, reported where it is called): said, never let into Qt's loop.
    try {
        input();
    } catch (const std::exception& e) {
        rt_.reportFailure(std::string("input to ") + f.title + ": " + e.what());
    } catch (...) {
        rt_.reportFailure("input to " + f.title + ": unexpected failure");
    }
    // Reached after a failed input too: the windows then show whatever it changed before failing,
    // and a wait whose condition it met still ends.
    rt_.inputDone();
    repaintAll();
    wake();
}

void QtDesktop::showList(ui::Form& form, ui::UIObject& dropDown) {
    if (FormWindow* w = windowOf(form)) w->openList(dropDown);
}

// The update calls only queue the painting, which happens once an event loop runs. That is why
// this can be called just before a box opens: the box's own loop does the painting.
void QtDesktop::repaintAll() {
    for (auto& [form, w] : windows_) {
        if (!w) continue;
        w->followFocus();
        w->update();
        w->accessibility().notify();
    }
    for (auto& [form, w] : reports_)
        if (w) w->refresh();
}

void QtDesktop::afterCallback() {
    repaintAll();
    wake();
}

// Only the innermost loop is asked to quit, because an outer exec can't return before the inner
// ones have. An outer wait whose condition came true meanwhile notices it at its next poll or
// wake.
void QtDesktop::wake() {
    if (loops_.empty()) return;
    const Loop& l = loops_.back();
    if ((*l.done)() || rt_.windows().empty()) l.loop->quit();
}

// Waits can nest, for instance when input handled inside one loop starts another wait. The stack
// holds addresses of the condition and of the local loop, so an entry is valid only until the
// matching pop at the end.
void QtDesktop::runUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    loops_.push_back({&done, &loop});
    // Catches conditions that come true without any input or callback, such as those that depend
    // on time.
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &done, &loop] {
        if (done() || rt_.windows().empty()) loop.quit();
    });
    poll.start();
    // With no window open nothing can make the condition come true.
    while (!done() && !rt_.windows().empty()) {
        repaintAll();
        // A return from exec doesn't prove the condition holds, since it may have changed again
        // after the quit; the loop header tests it afresh.
        loop.exec();
    }
    loops_.pop_back();
}

// ---------------------------------------------------------------- boxes

void QtDesktop::msgInfo(const std::string& title, const std::string& text) {
    repaintAll();
    messageLog().add("message", title + ": " + text);
    // The box keeps its own words; the reasons noticed on the way go into its details.
    std::string detail = std::exchange(pendingDetail_, "");
    // The collected reasons were taken out before the box opens, so a notice that arrives while it
    // is up starts a new collection for a later box.
    showInfo(activeWindow(), title, text, detail);
    afterCallback();
}

std::string QtDesktop::msgQuestion(const std::string& title, const std::string& text) {
    repaintAll();
    std::string answer = askQuestion(activeWindow(), title, text);
    // Logged after the box closes, because the entry includes the answer, as in "Title: Text ->
    // ja".
    messageLog().add("question", title + ": " + text + " -> " + answer);
    afterCallback();
    return answer;
}

std::string QtDesktop::msgQuestionCancel(const std::string& title, const std::string& text) {
    repaintAll();
    std::string answer = askQuestion(activeWindow(), title, text, true);
    afterCallback();
    return answer;
}

std::optional<std::string> QtDesktop::popupMenu(const ui::PopupMenu& menu) {
    repaintAll();
    // A menu the keyboard opened shows at its object's current row.
    std::optional<QPoint> at;
    ui::Form* f = rt_.activeForm();
    FormWindow* w = f ? windowOf(*f) : nullptr;
    if (w && f->input().menuAnchor()) {
        ui::UIObject& o = *f->input().menuAnchor();
        // Stays 0 for an object outside a table frame. Inside one it becomes the 1-based place
        // among the shown rows: current row 7 with top row 5 gives 3.
        long row = 0;
        if (ui::UIObject* frame = f->frameOf(o))
            if (ui::Binding* b = f->binding(*frame)) row = b->currentRow() - frame->topRow + 1;
        at = w->mapToGlobal(w->centreOf(o, row));
    }
    auto chosen = showPopupMenu(activeWindow(), menu, at);
    afterCallback();
    return chosen;
}

// ---------------------------------------------------------------- windows

void QtDesktop::place(QWidget& w, ui::Form& f) {
    // A dialog over the window in front of it; other windows cascade.
    const auto& open = rt_.windows();
    QWidget* under = nullptr;
    // Goes from the end of the list to the first other form that has a window; under stays null if
    // there is none.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (it->get() != &f && (under = widgetOf(**it))) break;
    if (f.window.dialog && under) {
        QRect g = under->frameGeometry();
        // Centres the dialog: a centre of (500, 400) and a size of 200 by 100 put its corner at
        // (400, 350).
        openInsideScreen(w, g.center() - QPoint(w.width() / 2, w.height() / 2));
        return;
    }
    // Eight places in turn: offsets 0, 30 and so on to 210, then 0 again, so the ninth window
    // lands where the first did.
    int step = 30 * (cascade_++ % 8);
    QPoint corner(40 + step, 40 + step);
    // Screen coordinates span all monitors, so the corner is counted from the usable area of the
    // window's own screen.
    if (QScreen* s = w.screen()) corner += s->availableGeometry().topLeft();
    openInsideScreen(w, corner);
}

void QtDesktop::windowOpened(ui::Form& f) {
    QWidget* w = nullptr;
    ui::ReportDocument* doc = ui::reportOf(f);
    // A report gets a report window only in run mode; in other modes it is shown in a form window
    // like any form.
    if (doc && doc->mode() == ui::FormMode::Run) {
        auto* r = new ReportWindow(*this, f);
        reports_[&f] = r;
        w = r;
    } else {
        auto* fw = new FormWindow(*this, f);
        windows_[&f] = fw;
        w = fw;
    }
    place(*w, f);
    w->show();
    w->raise();
    w->activateWindow();
    afterCallback();
}

// The map entry goes first, so that the repaint and the search for the next window no longer find
// this one. Detaching comes before the delayed deletion because the widget lives on until the
// event loop gets to it.
void QtDesktop::windowClosed(ui::Form& f) {
    auto it = windows_.find(&f);
    if (it != windows_.end()) {
        QPointer<FormWindow> w = it->second;
        windows_.erase(it);
        if (w) {
            w->detach();
            w->hide();
            w->deleteLater();  // it may be handling the input that closed it
        }
    }
    auto r = reports_.find(&f);
    if (r != reports_.end()) {
        QPointer<ReportWindow> w = r->second;
        reports_.erase(r);
        if (w) {
            w->detach();
            w->hide();
            w->deleteLater();
        }
    }
    if (QWidget* next = activeWindow()) {
        next->raise();
        next->activateWindow();
    }
    afterCallback();
}

void QtDesktop::modalChanged(ui::Form& f) {
    if (FormWindow* w = windowOf(f)) w->setModal(rt_.isModal(f));
    afterCallback();
}

void QtDesktop::repaint(ui::Form& f) {
    if (FormWindow* w = windowOf(f)) w->update();
    if (ReportWindow* w = reportWindowOf(f)) w->refresh();
}

// ---------------------------------------------------------------- long work

bool QtDesktop::progress(const std::string& what, long done, long total) {
    // The dialog shows once the work has taken a moment; it keeps the windows
    // painted and takes the Cancel button while the work goes on.
    if (!progress_) {
        progress_ = new QProgressDialog(QString::fromStdString(what), "Cancel", 0, 1000, activeWindow());
        progress_->setWindowTitle("Zorbel");
        progress_->setWindowModality(Qt::ApplicationModal);
        progress_->setMinimumDuration(400);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
    }
    progress_->setLabelText(QString::fromStdString(what));
    // Keeps a total of zero from dividing by zero.
    long whole = std::max<long>(total, 1);
    // Progress in thousandths: 50 of 200 gives 250. Finished work stops at 999, one short of the
    // maximum, until progressDone takes the dialog away.
    progress_->setValue(static_cast<int>(std::min<long>(999, done * 1000 / whole)));
    // Input reaches the windows only through the dialog, once it shows.
    QCoreApplication::processEvents(progress_->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // False once Cancel was pressed, and it stays so for as long as this dialog exists.
    return !progress_->wasCanceled();
}

// Dropping the dialog also drops its cancelled state, so the next piece of work starts with a new
// one. It is deleted later, since its own events may still be in progress.
void QtDesktop::progressDone() {
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

// ---------------------------------------------------------------- tracer and notices

void QtDesktop::traceLine(const std::string& line) {
    // Shown only when created: if the user closes the window it is just hidden, and further lines
    // are added without bringing it back.
    if (!tracer_) {
        tracer_ = new QPlainTextEdit;
        tracer_->setWindowTitle("Tracer");
        tracer_->setReadOnly(true);
        tracer_->setAttribute(Qt::WA_ShowWithoutActivating);
        QFont mono("Monospace");
        mono.setStyleHint(QFont::TypeWriter);
        tracer_->setFont(mono);
        tracer_->resize(520, 260);
        tracer_->move(320, 40);
        tracer_->show();
    }
    tracer_->appendPlainText(QString::fromStdString(line));
    messageLog().add("trace", line);
}

void QtDesktop::notice(const std::string& text) {
    messageLog().add("notice", text);
    // Reasons pile up one to a line: notices "A" and "B" become "A", a line break and "B" in the
    // next box's details.
    pendingDetail_ += (pendingDetail_.empty() ? "" : "\n") + text;
    if (!notice_) notice_ = new NoticeWindow(messageLog());
    notice_->showNotice(text, activeWindow());
}

// ---------------------------------------------------------------- users' scripts

namespace {
const int kScriptPumpMs = 50;  // how often a running script lets the windows repaint
}

ScriptNotice* QtDesktop::scriptNotice() const {
    return scriptRunning_ && scriptNotice_ && scriptNotice_->isVisible() ? scriptNotice_.data() : nullptr;
}

bool QtDesktop::scriptBusy(const std::string& name, double seconds) {
    // Set before events are processed below, so that acceptsInput already refuses what they bring
    // in.
    scriptRunning_ = true;
    // The first call of a run only starts the clock, so windows get their first turn once the pump
    // interval has passed.
    if (!scriptPump_.isValid()) scriptPump_.start();
    if (scriptPump_.elapsed() >= kScriptPumpMs) {
        scriptPump_.restart();
        if (seconds * 1000 >= scriptNoticeMs_) {
            if (!scriptNotice_) scriptNotice_ = new ScriptNotice;
            // Shown again when another script's name comes up, so the notice names the one running
            // now.
            if (!scriptNotice_->isVisible() || scriptNotice_->scriptName() != name) scriptNotice_->showFor(name);
        }
        // Paint and timers go on; input to the forms is refused (acceptsInput).
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A stop counts only while the notice is visible; without one on screen the answer is false.
    return scriptNotice() && scriptNotice_->stopAsked();
}

// Invalidating the clock makes the next script's first call start it anew instead of measuring
// from this run.
void QtDesktop::scriptIdle() {
    scriptRunning_ = false;
    scriptPump_.invalidate();
    if (scriptNotice_) scriptNotice_->hide();
}

}  // namespace host::qt
