// The host's modal boxes as Qt dialogs: information (with the failure's reason
// in its details), the questions and the popup menu.
#include "host/qt/message_boxes.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWidgetAction>
#include <map>

namespace host::qt {

namespace {
// Runs each box or menu in a nested event loop through exec, so the calling code stops here until
// the user has answered while Qt goes on handling events. The outcome goes back as a plain string,
// or as none for a dismissed menu, so no Qt object outlives the call.
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void showInfo(QWidget* parent, const std::string& title, const std::string& text, const std::string& detail) {
    QMessageBox box(QMessageBox::Information, qs(title), qs(text), QMessageBox::Ok, parent);
    // By default Qt guesses whether a text is rich text; as plain text, something like "<b>" in a
    // message appears as typed.
    box.setTextFormat(Qt::PlainText);
    if (!detail.empty()) box.setDetailedText(qs(detail));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::string askQuestion(QWidget* parent, const std::string& title, const std::string& text, bool cancel) {
    QMessageBox box(QMessageBox::Question, qs(title), qs(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* yes = box.addButton(kYesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(kNoText, QMessageBox::NoRole);
    QPushButton* keep = cancel ? box.addButton("Abbrechen", QMessageBox::RejectRole) : nullptr;
    box.setDefaultButton(yes);
    // Escape and the window's close button count as this button, which is the mildest answer on
    // offer.
    box.setEscapeButton(keep ? keep : no);
    box.exec();
    if (box.clickedButton() == yes) return "ja";
    // With a cancel button, whatever is neither yes nor no counts as cancel; without one, whatever
    // is not yes falls through to "nein".
    if (keep && box.clickedButton() != no) return "abbrechen";
    return "nein";
}

std::optional<std::string> showPopupMenu(QWidget* parent, const ui::PopupMenu& menu, std::optional<QPoint> at) {
    if (menu.items().empty()) return std::nullopt;
    QMenu m(parent);
    // Only items that can be chosen are entered here, each with its whole text, since the action
    // itself shows just the last part.
    std::map<QAction*, std::string> texts;
    std::map<std::string, QMenu*> submenus;
    for (const ui::MenuItem& it : menu.items()) {
        switch (it.kind) {
            case ui::MenuItem::Kind::Static: {
                // Shown as a heading; it can't be chosen.
                auto* label = new QLabel(qs(it.text));
                label->setStyleSheet("QLabel { font-weight: bold; color: black; padding: 3px 12px; }");
                auto* a = new QWidgetAction(&m);
                // The action takes ownership of the label, and the menu owns the action, so both
                // go when the menu does.
                a->setDefaultWidget(label);
                a->setEnabled(false);
                m.addAction(a);
                break;
            }
            case ui::MenuItem::Kind::Separator: m.addSeparator(); break;
            case ui::MenuItem::Kind::Item: {
                // "Add/Text" is Text in the submenu Add (menus that part so).
                QMenu* in = &m;
                std::string rest = it.text, path;
                // Each pass takes one level off the front: "A/B/C" gives path "A/" and rest "B/C",
                // then path "A/B/" and rest "C", which becomes the item.
                for (std::size_t slash; menu.submenus && (slash = rest.find('/')) != std::string::npos;) {
                    path += rest.substr(0, slash + 1);
                    // Keyed by the path so far, not the title, so equal titles under different
                    // parents stay apart. The reference writes a new submenu back into the map,
                    // where later items find it.
                    QMenu*& sub = submenus[path];
                    if (!sub) {
                        QString title = qs(rest.substr(0, slash));
                        // Qt reads a single & as the mark of a shortcut letter; doubled, it shows
                        // as itself.
                        title.replace("&", "&&");
                        sub = in->addMenu(title);
                    }
                    in = sub;
                    rest = rest.substr(slash + 1);
                }
                QString t = qs(rest);
                t.replace("&", "&&");
                QAction* a = in->addAction(t);
                a->setEnabled(it.enabled);
                texts[a] = it.text;
                break;
            }
        }
    }
    QAction* chosen = m.exec(at.value_or(QCursor::pos()));
    auto found = texts.find(chosen);
    if (!chosen || found == texts.end()) return std::nullopt;
    return found->second;
}

}  // namespace host::qt
