// The Qt desktop's message log and notice: every notice, message box and
// tracer line with the time it came, in a window reachable from every form
// (Ctrl+Shift+L); and the one notice window, which shows the latest notice
// until the user closes it or the next notice replaces it.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <string>

namespace host::qt {

class MessageLog : public QWidget {
    Q_OBJECT
public:
    MessageLog();

    // One line: the time, what it is ("notice", "message", "question", "trace"), the text.
    void add(const char* what, const std::string& text);
    // Brings the window up at the left edge (the times in view), the newest
    // message in view.
    void showLog();
    QString text() const { return lines_->toPlainText(); }
    const QPlainTextEdit& lines() const { return *lines_; }

private:
    void scrollToNewest();
    QPlainTextEdit* lines_;
    int newestBlock_ = 0;  // the first line of the newest message
};

class NoticeWindow : public QWidget {
    Q_OBJECT
public:
    explicit NoticeWindow(MessageLog& log);

    // Shows this text in place of the one before; placed under `near` when given.
    void showNotice(const std::string& text, QWidget* near);
    QString text() const { return label_->text(); }

private:
    QLabel* label_;
};

}  // namespace host::qt
