// A form's input from a desktop: each key press and click goes to the
// objects' handlers (the form first, marked as its prefilter pass, then the
// focused object, then the form's own pass), then, unless a handler disabled
// it, to the host's default for that key or click (moving the focus and the
// rows, editing the field's text, pressing buttons, showing a drop-down's
// list). A form owns one; desktops reach it through the form.
#pragma once

#include <string>

#include "host/core/result.h"
#include "host/ui/event.h"

namespace host::ui {

class Form;
class UIObject;

class InputRouter {
public:
    explicit InputRouter(Form& form) : form_(form) {}
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    void keyPress(const KeyPress& k);
    // `row` is 1-based among the rows a table frame shows; 0 for the current row.
    Result<> click(UIObject& o, long row);
    Result<> doubleClick(UIObject& o, long row);
    Result<> rightClick(UIObject& o, long row);
    Result<> pick(UIObject& dropDown, const std::string& itemText);
    void scroll(UIObject& frame, long rows);  // wheel: moves the shown rows, not the current row

    // The button held down while its PushButton runs, which a desktop paints
    // pressed; null when none is.
    UIObject* pressed() const { return pressed_; }
    void setPressed(UIObject* button) { pressed_ = button; }
    // While a context menu opened from the keyboard runs: the object (at its
    // current row) where the desktop shows it, instead of at the pointer.
    UIObject* menuAnchor() const { return menuAnchor_; }
    // The form's tree was built anew: no object of the old one is held.
    void forgetObjects() { pressed_ = menuAnchor_ = nullptr; }

private:
    void defaultPhysical(Event& e);
    void defaultChar(Event& e);
    // Keys that reach the form's functions without a mouse: Shift+F10 and
    // the Menu key open the current row's context menu, Home and End go to a
    // table frame's first and last row when it is not in edit mode (in edit
    // mode they move the caret), Ctrl+Home and Ctrl+End to the first and
    // last record.
    bool navigationKey(const KeyPress& k);
    void pushButton(UIObject& button);
    // The drop-down field's list, shown by the desktop for the user to pick from.
    void showList(UIObject& dropDown);
    void dispatchMouse(UIObject& o, EventKind k);
    // Makes a shown row of a table frame current (0: the current row) and focuses the object there.
    Result<> focusRow(UIObject& target, long row);
    bool askDeleteRecord();

    Form& form_;
    UIObject* pressed_ = nullptr;
    UIObject* menuAnchor_ = nullptr;
};

}  // namespace host::ui
