// The running script's notice: a small window beside the forms, which keep
// repainting but take no input while the script runs.
#include "host/qt/script_notice.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace host::qt {

ScriptNotice::ScriptNotice(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Zorbel");
    setModal(false);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* layout = new QHBoxLayout(this);
    label_ = new QLabel(this);
    auto* stop = new QPushButton("Stop", this);
    stop->setObjectName("Stop");
    stop->setDefault(true);
    layout->addWidget(label_);
    layout->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, [this] { stopAsked_ = true; });
}

void ScriptNotice::showFor(const std::string& scriptName) {
    stopAsked_ = false;
    name_ = scriptName;
    label_->setText(QString::fromStdString("Running " + scriptName + "..."));
    adjustSize();
    show();
    raise();
    activateWindow();
}

QString ScriptNotice::text() const { return label_->text(); }

void ScriptNotice::reject() { stopAsked_ = true; }

}  // namespace host::qt
