// The drop-down list of a drop-down field, shown as a popup under it. A
// click or Enter picks an item; Escape or a click elsewhere closes it.
#pragma once

#include <QListWidget>
#include <string>

#include "host/ui/object.h"

namespace host::qt {

class FormWindow;

class ListPopup : public QListWidget {
    Q_OBJECT
public:
    ListPopup(FormWindow& owner, ui::UIObject& dropDown);
    // Shows the items under `fieldRect` (global pixels).
    void open(const std::vector<std::string>& items, long selection, QRect fieldRect);
    ui::UIObject* dropDown() const { return dropDown_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void choose(QListWidgetItem* item);

    FormWindow& owner_;
    ui::UIObject* dropDown_;
};

}  // namespace host::qt
