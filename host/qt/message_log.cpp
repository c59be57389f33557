// The Qt desktop's message log (every notice, box and tracer line, with its
// time) and the one notice window that shows the latest notice.
#include "host/qt/message_log.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>
#include <QVBoxLayout>

namespace host::qt {

MessageLog::MessageLog() : lines_(new QPlainTextEdit(this)) {
    setWindowTitle("Zorbel Messages");
    setWindowFlags(Qt::Window);
    lines_->setReadOnly(true);
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    lines_->setFont(mono);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lines_);
    resize(640, 300);
}

void MessageLog::add(const char* what, const std::string& text) {
    QString line = QTime::currentTime().toString("HH:mm:ss") + " " + what + " " + QString::fromStdString(text);
    // A text of several lines stays one entry, its lines indented under it.
    line.replace("\n", "\n         ");
    newestBlock_ = lines_->document()->isEmpty() ? 0 : lines_->document()->blockCount();
    lines_->appendPlainText(line);
    if (isVisible()) scrollToNewest();
}

void MessageLog::scrollToNewest() {
    // The caret at the start of the newest message: appending leaves it at
    // the end of a long line, which scrolls the times out of view.
    QTextCursor c(lines_->document()->findBlockByNumber(newestBlock_));
    lines_->setTextCursor(c);
    lines_->verticalScrollBar()->setValue(lines_->verticalScrollBar()->maximum());
    lines_->ensureCursorVisible();
    lines_->horizontalScrollBar()->setValue(0);
}

void MessageLog::showLog() {
    show();
    raise();
    activateWindow();
    scrollToNewest();
}

NoticeWindow::NoticeWindow(MessageLog& log) : label_(new QLabel(this)) {
    setWindowTitle("Zorbel Notice");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // A notice must not take the keyboard from the form the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setMaximumWidth(420);
    auto* close = new QPushButton("Close", this);
    auto* all = new QPushButton("All messages", this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(all, &QPushButton::clicked, &log, &MessageLog::showLog);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(all);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(buttons);
}

void NoticeWindow::showNotice(const std::string& text, QWidget* near) {
    label_->setText(QString::fromStdString(text));
    // The size follows the new text; without this a longer notice would keep the size of the one
    // before.
    adjustSize();
    if (near) move(near->frameGeometry().bottomLeft() + QPoint(0, 8));
    show();
    raise();
}

}  // namespace host::qt
