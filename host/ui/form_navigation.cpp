// Keys that reach a form's functions without a mouse: Shift+F10 and the
// Menu key open the current row's context menu, Home and End go to a table
// frame's first and last row when it is not in edit mode (in edit mode they
// move the caret), Ctrl+Home and Ctrl+End to the first and last record.
#include "host/ui/form.h"

namespace host::ui {

bool Form::navigationKey(const KeyPress& k) {
    int vk = k.vk;
    if ((vk == VK_F10 && k.shift && !k.ctrl && !k.alt) || (vk == VK_APPS && !k.ctrl && !k.alt)) {
        // The same right-button event a click on the focused object gives, at the current row.
        // (A form closed meanwhile is freed only after this input, so resetting is safe.)
        menuAnchor = focus_;
        dispatchMouse(*focus_, EventKind::MouseRightDown);
        menuAnchor = nullptr;
        return true;
    }
    if ((vk != VK_HOME && vk != VK_END) || k.alt || k.shift) return false;
    Binding* b = binding(*focus_);
    if (!b) return false;
    bool toRecord = k.ctrl || (frameOf(*focus_) && !b->editMode());
    if (!toRecord) return false;  // the caret's keys
    if (b->rowCount() > 0) (void)rows_.moveRow(*focus_, vk == VK_HOME ? 1 : b->rowCount());
    return true;
}

}  // namespace host::ui
