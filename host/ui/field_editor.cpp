// The edit buffer of the field being typed into: its text as typed, the
// caret and the selection, and the keys that change them.
#include "host/ui/field_editor.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/ui/event.h"
#include "host/ui/object.h"

namespace host::ui {

// typed_ is cleared before selectAll, which measures through text(): otherwise the previous
// field's buffer would be measured instead of shown.
void FieldEditor::enter(UIObject& f, const std::string& shown) {
    field_ = &f;
    typed_ = false;
    text_.clear();
    selectAll(shown);
}

void FieldEditor::leave() {
    field_ = nullptr;
    typed_ = false;
    text_.clear();
}

void FieldEditor::revert(const std::string& shown) {
    typed_ = false;
    text_.clear();
    if (field_) selectAll(shown);
}

// Callers have checked field_. Caret, selection and anchor move together, so the next Shift move
// starts from here.
void FieldEditor::collapse(long at) {
    field_->caret = at;
    field_->selStart = at;
    field_->selLength = 0;
    anchor_ = at;
}

void FieldEditor::selectAll(const std::string& shown) {
    if (!field_) return;
    long len = Size(text(shown));
    field_->selStart = 0;
    field_->selLength = len;
    // The caret stands at the end and the anchor at the start, so Shift+Left after this drops the
    // last character from the selection.
    field_->caret = len;
    anchor_ = 0;
}

std::string FieldEditor::selection(const std::string& shown) const {
    if (!field_ || field_->selLength <= 0) return "";
    // SubStr counts from 1, while selStart counts from 0.
    return SubStr(text(shown), field_->selStart + 1, field_->selLength);
}

void FieldEditor::replace(const std::string& shown, long from, long count, const std::string& with) {
    // A copy, since text() may refer to text_ itself, which is overwritten next. Replacing 2
    // characters from 1 in "abcd" with "X" gives "aXd", caret at 2.
    std::string t = text(shown);
    text_ = SubStr(t, 1, from) + with + SubStr(t, from + count + 1);
    typed_ = true;
    collapse(from + Size(with));
}

bool FieldEditor::insert(const std::string& shown, const std::string& s, long maxChars,
                         const std::function<bool(const std::string&)>& fits) {
    if (!field_) return false;
    const std::string& t = text(shown);
    long len = Size(t);
    // Positions are clamped because the text shown may be shorter than when they were set.
    long from = std::clamp<long>(field_->caret, 0, len), count = 0;
    if (field_->selLength > 0) {
        from = std::clamp<long>(field_->selStart, 0, len);
        count = std::min(field_->selLength, len - from);
    }
    // The selected characters count as already gone: with a width of 5, typing over 2 selected of
    // 5 gives 4 and passes.
    if (maxChars > 0 && len - count + Size(s) > maxChars) return false;  // typing stops at the width
    // The whole resulting text is tested before anything changes, so a refusal leaves text, caret
    // and selection alone.
    if (fits && !fits(SubStr(t, 1, from) + s + SubStr(t, from + count + 1))) return false;
    replace(shown, from, count, s);
    return true;
}

bool FieldEditor::erase(const std::string& shown, bool backwards) {
    if (!field_) return false;
    const std::string& t = text(shown);
    long len = Size(t);
    long caret = std::clamp<long>(field_->caret, 0, len);
    if (field_->selLength > 0) {
        long from = std::clamp<long>(field_->selStart, 0, len);
        replace(shown, from, std::min(field_->selLength, len - from), "");
        return true;
    }
    if (backwards) {
        // Nothing to erase at this end, so the field is not marked as typed into.
        if (caret == 0) return false;
        replace(shown, caret - 1, 1, "");
    } else {
        if (caret >= len) return false;
        replace(shown, caret, 1, "");
    }
    return true;
}

void FieldEditor::move(const std::string& shown, int vk, bool extend) {
    if (!field_) return;
    long len = Size(text(shown));
    long caret = std::clamp<long>(field_->caret, 0, len);
    bool hadSelection = field_->selLength > 0;
    // Without a selection the anchor is renewed from the caret; with one it stays, so extending
    // keeps the far end fixed.
    if (!hadSelection) anchor_ = caret;
    long to = caret;
    switch (vk) {
        case VK_LEFT:
            // Left on a selection without Shift goes to its start.
            to = hadSelection && !extend ? field_->selStart : std::max<long>(0, caret - 1);
            break;
        case VK_RIGHT:
            to = hadSelection && !extend ? field_->selStart + field_->selLength : std::min(len, caret + 1);
            break;
        case VK_HOME: to = 0; break;
        case VK_END: to = len; break;
        default: return;
    }
    if (!extend) return collapse(to);
    field_->caret = to;
    // The caret may pass the anchor either way: anchor 3 and caret 1 select 2 characters from 1.
    field_->selStart = std::min(anchor_, to);
    field_->selLength = std::abs(to - anchor_);
}

}  // namespace host::ui
