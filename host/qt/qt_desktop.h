// The Qt desktop: one top-level window per open form, painted from the
// object tree; input turned into host events; message boxes, popup menus,
// notices and the tracer as Qt windows. Waits run nested Qt event loops.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "host/qt/message_log.h"
#include "host/qt/script_notice.h"
#include "host/ui/desktop.h"
#include "host/ui/runtime.h"

class QEventLoop;
class QProgressDialog;


namespace host::qt {

class FormWindow;
class ReportWindow;

class QtDesktop : public QObject, public ui::Desktop {
    Q_OBJECT
public:
    explicit QtDesktop(ui::Runtime& rt);
    ~QtDesktop() override;

    ui::Runtime& runtime() { return rt_; }

    // The window that shows a form; null when it has none.
    FormWindow* windowOf(const ui::Form& f) const;
    // The preview window of a report in run mode; null for other forms.
    ReportWindow* reportWindowOf(const ui::Form& f) const;
    // Brings the main window (the first still open) to the front, as a second
    // program on the same workspace asks.
    void raiseMainWindow();
    // The tracer's window once a line was written; null before.
    QPlainTextEdit* tracer() const { return tracer_; }
    // A window has been painted: what waits for its sync to the disk is
    // synced as soon as the event loop has a moment.
    void painted();
    // Every notice, message box and tracer line, with its time (Ctrl+Shift+L).
    // Its window is made at the first line, not at the start.
    MessageLog& messageLog();
    void showMessageLog() { messageLog().showLog(); }
    // The latest notice, shown until closed or replaced; null before the first.
    NoticeWindow* noticeWindow() const { return notice_; }

    // The "Running NAME... Stop" notice of the user's script that runs now;
    // null while none runs longer than a moment.
    ScriptNotice* scriptNotice() const;
    void setScriptNoticeDelay(int ms) { scriptNoticeMs_ = ms; }

    // False while another form is modal (a form waited for by a handler
    // takes all input) and while a user's script runs.
    bool acceptsInput(const ui::Form& f) const;
    // Hands input to a form, then repaints and ends the waits that are done.
    void deliver(ui::Form& f, const std::function<void()>& input);
    void repaintAll();

    // The Desktop port.
    void msgInfo(const std::string& title, const std::string& text) override;
    std::string msgQuestion(const std::string& title, const std::string& text) override;
    std::string msgQuestionCancel(const std::string& title, const std::string& text) override;
    std::optional<std::string> popupMenu(const ui::PopupMenu& menu) override;
    void windowOpened(ui::Form& form) override;
    void windowClosed(ui::Form& form) override;
    void modalChanged(ui::Form& form) override;
    void runUntil(const std::function<bool()>& done) override;
    void repaint(ui::Form& form) override;
    void showList(ui::Form& form, ui::UIObject& dropDown) override;
    void traceLine(const std::string& line) override;
    void operationDone(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void notice(const std::string& text) override;
    // The system clipboard.
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    bool scriptBusy(const std::string& name, double seconds) override;
    void scriptIdle() override;
    bool progress(const std::string& what, long done, long total) override;
    void progressDone() override;

private:
    struct Loop {
        const std::function<bool()>* done;
        QEventLoop* loop;
    };
    QWidget* activeWindow() const;  // the window of the form that takes input
    QWidget* widgetOf(const ui::Form& f) const;  // its form or report window
    void wake();                    // ends the innermost wait when it is done
    void afterCallback();
    void place(QWidget& w, ui::Form& f);

    ui::Runtime& rt_;
    std::map<const ui::Form*, QPointer<FormWindow>> windows_;
    std::map<const ui::Form*, QPointer<ReportWindow>> reports_;
    QPointer<QProgressDialog> progress_;
    std::vector<Loop> loops_;
    QPointer<QPlainTextEdit> tracer_;
    QPointer<MessageLog> log_;
    QPointer<NoticeWindow> notice_;
    // Notices since the input began: the reasons a box that follows explains.
    std::string pendingDetail_;
    int cascade_ = 0;
    bool syncQueued_ = false;  // the sync after a paint is on its way
    // A user's script that runs: the windows repaint now and then, take no input.
    bool scriptRunning_ = false;
    QPointer<ScriptNotice> scriptNotice_;
    QElapsedTimer scriptPump_;
    int scriptNoticeMs_ = 500;
};

}  // namespace host::qt
