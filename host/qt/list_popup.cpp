// The popup list of a drop-down field: picks an item on a click or Enter, closes
// on Escape or a click elsewhere.
#include "host/qt/list_popup.h"

#include <QKeyEvent>
#include <algorithm>

#include "host/qt/form_painter.h"
#include "host/qt/form_window.h"

namespace host::qt {

ListPopup::ListPopup(FormWindow& owner, ui::UIObject& dropDown)
    : QListWidget(&owner), owner_(owner), dropDown_(&dropDown) {
    setWindowFlags(Qt::Popup);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(toQFont(dropDown.font));
    connect(this, &QListWidget::itemClicked, this, &ListPopup::choose);
}

void ListPopup::open(const std::vector<std::string>& items, long selection, QRect fieldRect) {
    clear();
    for (auto& it : items) addItem(QString::fromStdString(it));
    // The selection counts from 1 and rows from 0, so 3 marks row 2; a number outside the list
    // marks the first row.
    if (selection >= 1 && selection <= count()) setCurrentRow(static_cast<int>(selection - 1));
    else if (count() > 0) setCurrentRow(0);
    // An empty list keeps the height of one row, and 20 items scroll within eight.
    int rows = std::clamp(count(), 1, 8);
    int rowH = count() > 0 ? sizeHintForRow(0) : fontMetrics().height() + 2;
    setGeometry(fieldRect.left(), fieldRect.bottom() + 1, std::max(fieldRect.width(), 60),
                rows * rowH + 2 * frameWidth());
    show();
    setFocus();
}

void ListPopup::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: choose(currentItem()); return;
        case Qt::Key_Escape: close(); return;
        default: QListWidget::keyPressEvent(e);
    }
}

void ListPopup::choose(QListWidgetItem* item) {
    // Copied out first, since closing hands the popup to deferred deletion. A null item, as Enter
    // gives on an empty list, only closes.
    ui::UIObject* dd = dropDown_;
    FormWindow& owner = owner_;
    std::string text = item ? item->text().toStdString() : std::string();
    close();  // deletes this popup later; nothing of it is used below
    if (item) owner.pick(*dd, text);
}

}  // namespace host::qt
