// The notice a user's script shows while it runs longer than a moment:
// "Running NAME..." with a Stop button. Stop, Escape or closing the notice
// asks the script to stop.
#pragma once

#include <QDialog>
#include <QLabel>
#include <string>

namespace host::qt {

class ScriptNotice : public QDialog {
    Q_OBJECT
public:
    explicit ScriptNotice(QWidget* parent = nullptr);

    void showFor(const std::string& scriptName);
    bool stopAsked() const { return stopAsked_; }
    const std::string& scriptName() const { return name_; }
    QString text() const;

protected:
    void reject() override;  // Escape and the close button

private:
    QLabel* label_;
    bool stopAsked_ = false;
    std::string name_;
};

}  // namespace host::qt
