// The edit buffer of a form: the text of the one field being typed into,
// exactly as the user typed it, with the caret and the selection (kept on the
// field, where the desktops paint them). A field that was entered but not
// typed into shows its value; the first change copies what it showed into
// the buffer. The form converts the buffer to the field's type when the user
// leaves the field or the record (valueFromText), so a partial text such as
// "12." or "-" is never changed while it is typed.
//
// Positions count characters. The selection runs from selStart, selLength
// characters long; the caret stands at one of its ends.
#pragma once

#include <functional>
#include <string>

namespace host::ui {

class UIObject;

class FieldEditor {
public:
    // The field now edited (entered); null when none is.
    UIObject* field() const { return field_; }
    // Typed into since it was entered: the buffer holds its text.
    bool typed(const UIObject& f) const { return field_ == &f && typed_; }
    bool typed() const { return field_ && typed_; }

    // Enters a field that shows `shown`: its whole text is selected, so that
    // typing replaces it.
    void enter(UIObject& f, const std::string& shown);
    // Leaves the field (its buffer converted or dropped by the caller).
    void leave();
    // Drops the typing since the field was entered; the field shows its value
    // again, all of it selected.
    void revert(const std::string& shown);

    // What the field shows: the buffer once typed into, else `shown`.
    const std::string& text(const std::string& shown) const { return typed_ ? text_ : shown; }
    // The buffer itself (what is typed; "" before the first change).
    const std::string& buffer() const { return text_; }

    // Editing, each on the text the field shows now. Replace the selection (or
    // insert at the caret) with `s`; false when `maxChars` (>0) would be passed
    // or the text would no longer be one that `fits` (a field's width in the
    // bytes of its file's code page).
    bool insert(const std::string& shown, const std::string& s, long maxChars = 0,
                const std::function<bool(const std::string&)>& fits = {});
    // Backspace (backwards) or Delete: the selection, else one character.
    bool erase(const std::string& shown, bool backwards);
    // Caret moves: Left, Right, Home, End; with `extend` the selection grows
    // from its anchor.
    void move(const std::string& shown, int vk, bool extend);
    void selectAll(const std::string& shown);
    // The selected text ("" when nothing is selected).
    std::string selection(const std::string& shown) const;

private:
    void replace(const std::string& shown, long from, long count, const std::string& with);
    void collapse(long at);

    UIObject* field_ = nullptr;
    bool typed_ = false;
    std::string text_;
    long anchor_ = 0;
};

}  // namespace host::ui
