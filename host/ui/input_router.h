// A form's input from a desktop: each key press and click goes to the
// objects' handlers (the form first, marked as its prefilter pass, then the
// focused object, then the form's own pass), then, unless a handler disabled
// it, to the host's default for that key or click (moving the focus and the
// rows, editing the field's text, pressing buttons, showing a drop-down's
// list). It keeps the state of that input: the focus, the edit buffer of the
// field typed into, the button held down. A form owns one; desktops reach it
// through the form, and it reaches the form through the form's interface.
#pragma once

#include <string>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/ui/event.h"
#include "host/ui/field_editor.h"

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
    // ---- the focus and the typing
    // The object that has the focus (a field, button or check box).
    UIObject* focus() const { return focus_; }
    // The edit buffer of the field being typed into.
    FieldEditor& editor() { return editor_; }
    const FieldEditor& editor() const { return editor_; }
    // The object a click on `o` focuses: a table frame's first field, a
    // list's drop-down field, a button's own; null for texts and boxes.
    UIObject* focusTargetOf(UIObject& o);
    // Moves the focus: the typed text is stored first (a text that does not
    // convert keeps the focus where it is), a row left posts.
    Result<> setFocus(UIObject* target);
    Result<> moveTo(UIObject& o);
    // Converts the text typed into the edited field to the field's type and
    // stores it in the record (see Form::commitEdit).
    Result<> commitEdit();
    // Before the window closes: commitEdit, except that the close after one
    // that the field's text kept open (its message shown once) drops that
    // field's typing instead, so that the rest is posted and the window goes.
    Result<> commitForClose();
    // An unbound field typed into gets its NewValue when it is left.
    void commitField(UIObject* field);
    // The field (again) takes the typing: all its text selected.
    void enterField(UIObject& field);
    // Escape's first level: the typing is undone.
    void undoTyping();
    // The focused field's whole text selected, as a user selects it before
    // typing over it; nothing for another field or one that types no text.
    void selectAllText(UIObject& field);
    // A program set the field's value: what was typed into it is dropped.
    void valueSet(UIObject& field);
    // The form's tree was built anew: no object of the old one is held.
    void forgetObjects() { pressed_ = menuAnchor_ = focus_ = editedUnbound_ = closeRefusedBy_ = nullptr; }

private:
    bool typesText(UIObject& field);    // a field typed into with the edit buffer (not a drop-down)
    bool takesLineBreaks(UIObject& field);  // a field bound to a memo: Ctrl+Enter types a line break
    void afterTyping(UIObject& field);  // an unbound field keeps its text as typed
    void toggleLogical(UIObject& field);
    void clipboard(UIObject& field, int vk);  // Ctrl+C, Ctrl+X, Ctrl+V
    void moveFocusByTab(bool backwards);
    bool typeInto(UIObject& field, const std::string& ch);
    bool editText(UIObject& field, int vk);
    bool isEditable(UIObject& field);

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
    UIObject* focus_ = nullptr;
    UIObject* editedUnbound_ = nullptr;  // an unbound field typed into since it got the focus
    UIObject* closeRefusedBy_ = nullptr;  // the field whose text kept the last close from closing
    FieldEditor editor_;
    Value unboundAtEntry_;  // an unbound field's value when it was entered (for Escape)
};

}  // namespace host::ui
