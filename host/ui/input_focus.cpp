// The input router's focus and typing: which object has the focus, the edit
// buffer of the field typed into, and the keys that edit its text.
#include "host/ui/input_router.h"

#include <algorithm>
#include <functional>

#include "host/core/text.h"
#include "host/core/value_text.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace {
const char* const kEntryTitle = "Data Entry";
}  // namespace

// ---------------------------------------------------------------- focus

UIObject* InputRouter::focusTargetOf(UIObject& o) {
    if (o.kind() == ObjectKind::TableFrame || o.kind() == ObjectKind::Record) {
        UIObject* first = nullptr;
        // The walk goes on through all the children, so the test on first keeps the earliest
        // match. A frame without a field that is a tab stop gives null.
        o.forEach([&](UIObject& c) {
            if (!first && c.isFieldLike() && c.tabStop) first = &c;
        });
        return first;
    }
    if (o.kind() == ObjectKind::List) return o.dropDownField();
    if (o.isFocusable()) return &o;
    // An object that takes no focus itself, such as a label inside a button, passes the click up
    // to the nearest button around it.
    for (UIObject* p = o.parent(); p; p = p->parent())
        if (p->kind() == ObjectKind::Button) return p;
    return nullptr;
}

// The mark is cleared before the handler runs, so a handler that moves the focus does not have the
// same NewValue delivered a second time.
void InputRouter::commitField(UIObject* field) {
    if (field && editedUnbound_ == field) {
        editedUnbound_ = nullptr;
        form_.deliverNewValue(*field, ValueReason::EditValue);
    }
}

bool InputRouter::typesText(UIObject& field) { return field.kind() == ObjectKind::Field; }

bool InputRouter::takesLineBreaks(UIObject& field) {
    if (!typesText(field) || !field.isBound()) return false;
    Binding* b = form_.binding(field);
    auto idx = b ? b->structure().fieldIndex(field.boundField) : std::nullopt;
    return idx && b->structure().fields[*idx].type.code == 'M';
}

// Loads the edit buffer from the stored text. For an unbound field it also keeps the present
// value, which undoTyping puts back; a field that takes no typing only gets its caret set to the
// end of the shown text.
void InputRouter::enterField(UIObject& field) {
    if (!typesText(field)) {
        editor_.leave();
        field.caret = Size(form_.displayText(field));
        field.selLength = 0;
        return;
    }
    editor_.enter(field, form_.storedText(field));
    if (!field.isBound()) {
        unboundAtEntry_ = field.unboundValue;
    } else if (Binding* b = form_.binding(field); b && b->editMode()) {
        b->markRead();  // what the user sees when a change begins
    }
}

// The old object is finished before focus_ changes: typed text stored, pending NewValue delivered,
// row left. If storing the text or leaving the row fails, the focus stays where it was. Setting
// the focus to its present holder does nothing, so it fires no events.
Result<> InputRouter::setFocus(UIObject* target) {
    if (!target || target == focus_) return {};
    HOST_TRY(commitEdit());
    UIObject* old = focus_;
    commitField(old);
    if (old) {
        Binding* ob = form_.binding(*old);
        // Moving between fields of one table does not leave the row; going to another table or to
        // an unbound object does.
        if (ob && ob != form_.binding(*target)) HOST_TRY(form_.rows().leaveRow(*ob));
    }
    focus_ = target;
    // A new focus ends the earlier refusal, so the next close that meets a bad text shows its
    // message again instead of dropping the text.
    closeRefusedBy_ = nullptr;
    editor_.leave();
    if (target->isFieldLike()) {
        enterField(*target);
        Binding* b = form_.binding(*target);
        // A bound field of an empty table has no row to arrive at, so it gets the focus without
        // the event.
        if (!b || b->rowCount() > 0) form_.rows().deliverArrive(*target);
    }
    return {};
}

Result<> InputRouter::moveTo(UIObject& o) {
    UIObject* t = focusTargetOf(o);
    if (!t) return fail("the object " + o.name() + " cannot take the focus");
    return setFocus(t);
}

void InputRouter::moveFocusByTab(bool backwards) {
    auto order = form_.tabOrder();
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), focus_);
    // -1 stands for a focus that is not in the tab order. With three stops, Tab from index 2 goes
    // to (2 + 1) % 3 = 0 and from -1 to 0, while Shift+Tab from 0 or -1 goes to 2.
    long i = it == order.end() ? -1 : static_cast<long>(it - order.begin());
    long n = static_cast<long>(order.size());
    long next = backwards ? (i <= 0 ? n - 1 : i - 1) : (i + 1) % n;
    setFocus(order[next]).discard();
}

// ---------------------------------------------------------------- typing

bool InputRouter::isEditable(UIObject& field) {
    if (form_.mode == FormMode::Design || !field.isFieldLike() || field.readOnly) return false;
    if (field.isBound()) {
        Binding* b = form_.binding(field);
        // A bound field takes typing only while its table is in edit mode and its column has no
        // reason to be unreadable.
        return b && b->editMode() && !b->unreadableReason(field.boundField);
    }
    return true;
}

void InputRouter::afterTyping(UIObject& field) {
    if (field.isBound()) return;
    // An unbound field takes the text as its value with each change, and only the NewValue waits
    // until the field is left. A bound field's text stays in the buffer until commitEdit.
    field.unboundValue = Value(editor_.buffer());
    editedUnbound_ = &field;
}

// Succeeds without doing anything when no text was typed or the field is unbound, so callers can
// run it before any move. On failure the buffer is left as typed, so the user can correct it.
Result<> InputRouter::commitEdit() {
    UIObject* f = editor_.field();
    if (!f || !editor_.typed(*f) || !f->isBound()) return {};
    Binding* b = form_.binding(*f);
    auto idx = b ? b->structure().fieldIndex(f->boundField) : std::nullopt;
    if (!b || !idx) {
        editor_.revert("");
        return {};
    }
    const data::FieldDef& def = b->structure().fields[*idx];
    static const Formats plain;
    const Formats& formats = form_.runtime() ? form_.runtime()->formats() : plain;
    auto v = valueFromText(editor_.buffer(), def.type.code, formats, def.name, form_.thisYear());
    if (v) {
        // A value that converts but is refused by the table is turned into the same kind of
        // failure as a text that does not convert, so both are shown in the message below.
        if (auto set = b->setFieldValue(f->boundField, *v); !set) v = host::fail(def.name + ": " + set.reason());
    }
    if (!v) {
        if (Runtime* rt = form_.runtime()) rt->MsgInfo(kEntryTitle, v.reason());
        return v.failure();
    }
    // The buffer is reloaded from the stored value first, so the NewValue handler no longer finds
    // the text marked as typed.
    editor_.revert(form_.storedText(*f));
    form_.deliverNewValue(*f, ValueReason::EditValue);
    return {};
}

// With "abc" typed into a number field, the first close fails, shows the message and remembers the
// field; the second finds the same field still typed into, undoes the text and succeeds. A changed
// focus or a successful commit clears the memory.
Result<> InputRouter::commitForClose() {
    UIObject* f = editor_.field();
    if (f && f == closeRefusedBy_ && editor_.typed(*f)) {
        undoTyping();
        closeRefusedBy_ = nullptr;
        return {};
    }
    auto done = commitEdit();
    closeRefusedBy_ = done ? nullptr : f;
    return done;
}

bool InputRouter::typeInto(UIObject& field, const std::string& ch) {
    if (!isEditable(field) || !typesText(field)) return false;
    if (editor_.field() != &field) enterField(field);
    // Stays 0, with fits empty, for unbound fields and for columns of types other than 'A'.
    long maxChars = 0;
    std::function<bool(const std::string&)> fits;
    if (field.isBound()) {
        Binding* b = form_.binding(field);
        if (!b) return false;
        auto idx = b->structure().fieldIndex(field.boundField);
        if (!idx) return false;
        const auto& def = b->structure().fields[*idx];
        if (def.type.code == 'A') {
            // Typing stops at the width: characters in the host's tables,
            // bytes of the code page in a dBASE file.
            maxChars = def.type.width;
            const data::TableAccess& table = b->cursor();
            // Inside this block field is the column's index and hides the parameter of that name.
            // The test captures the index by value but the table by reference, so it must not be
            // kept beyond the binding's cursor.
            const int field = *idx;
            fits = [&table, field](const std::string& text) { return table.textFits(field, text); };
        }
    }
    if (!editor_.insert(form_.storedText(field), ch, maxChars, fits)) return false;
    afterTyping(field);
    return true;
}

// Caret keys work in a field that cannot be edited too; only erasing needs isEditable. The result
// tells whether the key had an effect on the field.
bool InputRouter::editText(UIObject& field, int vk) {
    if (!typesText(field)) return false;
    if (editor_.field() != &field) enterField(field);
    std::string shown = form_.storedText(field);
    if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_HOME || vk == VK_END) {
        editor_.move(shown, vk, false);
        return true;
    }
    if (!isEditable(field)) return false;
    if (!editor_.erase(shown, vk == VK_BACK)) return false;
    afterTyping(field);
    return true;
}

void InputRouter::undoTyping() {
    UIObject* f = editor_.field();
    if (!f) return;
    if (!f->isBound()) {
        // The value goes back before the buffer is reloaded, and the pending NewValue is dropped
        // because the field is again as it was when entered.
        f->unboundValue = unboundAtEntry_;
        if (editedUnbound_ == f) editedUnbound_ = nullptr;
    }
    editor_.revert(form_.storedText(*f));
}

// Also forgets a pending NewValue, so leaving the field later does not announce typing that the
// program has replaced.
void InputRouter::valueSet(UIObject& field) {
    if (editor_.field() == &field) editor_.revert(form_.storedText(field));
    if (editedUnbound_ == &field) editedUnbound_ = nullptr;
}

void InputRouter::selectAllText(UIObject& field) {
    if (focus_ != &field || !typesText(field)) return;
    if (editor_.field() != &field) enterField(field);
    editor_.selectAll(form_.storedText(field));
}

void InputRouter::toggleLogical(UIObject& field) {
    bool now = isTrue(form_.value(field));
    // Selecting all makes the inserted text replace the old one. The change goes through the edit
    // buffer like typing, so Escape can undo it and commitEdit stores it.
    editor_.selectAll(form_.storedText(field));
    static const Formats plain;
    const Formats& formats = form_.runtime() ? form_.runtime()->formats() : plain;
    editor_.insert(form_.storedText(field), formats.StrVal(Value(!now)));
    afterTyping(field);
}

void InputRouter::clipboard(UIObject& field, int vk) {
    if (!typesText(field) || !form_.runtime()) return;
    if (editor_.field() != &field) enterField(field);
    std::string shown = form_.storedText(field);
    Desktop& d = form_.runtime()->desktop();
    if (vk == 'C' || vk == 'X') {
        std::string sel = editor_.selection(shown);
        if (sel.empty()) return;
        d.setClipboardText(sel);
        // Cutting from a field that cannot be edited still copies the selection but erases
        // nothing.
        if (vk == 'X' && isEditable(field) && editor_.erase(shown, true)) afterTyping(field);
        return;
    }
    if (!isEditable(field)) return;
    std::string text = d.clipboardText();
    // One line of it, but into a memo all of it: other fields hold no line breaks.
    if (auto nl = text.find_first_of("\r\n"); nl != std::string::npos && !takesLineBreaks(field)) text.resize(nl);
    // A text that begins with a line break is cut to nothing for a field that takes one line, and
    // then the selection there stays untouched.
    if (text.empty()) return;
    typeInto(field, text);
}

}  // namespace host::ui
