// Input to a form: the focus, typing into fields, key routing with the
// default handling of keys, and mouse clicks.
#include "host/ui/form.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/core/value_text.h"
#include "host/ui/design_session.h"
#include "host/ui/runtime.h"
#include "host/ui/tab_order.h"

namespace host::ui {

namespace {
const char* const kEntryTitle = "Data Entry";
}  // namespace

// ---------------------------------------------------------------- focus

UIObject* Form::focusTargetOf(UIObject& o) {
    if (o.kind() == ObjectKind::TableFrame || o.kind() == ObjectKind::Record) {
        UIObject* first = nullptr;
        o.forEach([&](UIObject& c) {
            if (!first && c.isFieldLike() && c.tabStop) first = &c;
        });
        return first;
    }
    if (o.kind() == ObjectKind::List) return o.dropDownField();
    if (o.isFocusable()) return &o;
    for (UIObject* p = o.parent(); p; p = p->parent())
        if (p->kind() == ObjectKind::Button) return p;
    return nullptr;
}

void Form::commitField(UIObject* field) {
    if (field && editedUnbound_ == field) {
        editedUnbound_ = nullptr;
        deliverNewValue(*field, ValueReason::EditValue);
    }
}

bool Form::typesText(UIObject& field) { return field.kind() == ObjectKind::Field; }

void Form::enterField(UIObject& field) {
    if (!typesText(field)) {
        editor_.leave();
        field.caret = Size(displayText(field));
        field.selLength = 0;
        return;
    }
    editor_.enter(field, storedText(field));
    if (!field.isBound()) {
        unboundAtEntry_ = field.unboundValue;
    } else if (Binding* b = binding(field); b && b->editMode()) {
        b->markRead();  // what the user sees when a change begins
    }
}

Result<> Form::setFocus(UIObject* target) {
    if (!target || target == focus_) return {};
    HOST_TRY(commitEdit());
    UIObject* old = focus_;
    commitField(old);
    if (old) {
        Binding* ob = binding(*old);
        if (ob && ob != binding(*target)) HOST_TRY(rows_.leaveRow(*ob));
    }
    focus_ = target;
    editor_.leave();
    if (target->isFieldLike()) {
        enterField(*target);
        Binding* b = binding(*target);
        if (!b || b->rowCount() > 0) rows_.deliverArrive(*target);
    }
    return {};
}

Result<> Form::moveTo(UIObject& o) {
    UIObject* t = focusTargetOf(o);
    if (!t) return fail("the object " + o.name() + " cannot take the focus");
    return setFocus(t);
}

std::vector<UIObject*> Form::tabOrder() { return tabOrderOf(*this); }

void Form::moveFocusByTab(bool backwards) {
    auto order = tabOrder();
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), focus_);
    long i = it == order.end() ? -1 : static_cast<long>(it - order.begin());
    long n = static_cast<long>(order.size());
    long next = backwards ? (i <= 0 ? n - 1 : i - 1) : (i + 1) % n;
    setFocus(order[next]).discard();
}

// ---------------------------------------------------------------- typing

bool Form::isEditable(UIObject& field) {
    if (mode == FormMode::Design || !field.isFieldLike() || field.readOnly) return false;
    if (field.isBound()) {
        Binding* b = binding(field);
        return b && b->editMode();
    }
    return true;
}

void Form::afterTyping(UIObject& field) {
    if (field.isBound()) return;
    field.unboundValue = Value(editor_.buffer());
    editedUnbound_ = &field;
}

Result<> Form::commitEdit() {
    UIObject* f = editor_.field();
    if (!f || !editor_.typed(*f) || !f->isBound()) return {};
    Binding* b = binding(*f);
    auto idx = b ? b->structure().fieldIndex(f->boundField) : std::nullopt;
    if (!b || !idx) {
        editor_.revert("");
        return {};
    }
    const data::FieldDef& def = b->structure().fields[*idx];
    static const Formats plain;
    const Formats& formats = runtime_ ? runtime_->formats() : plain;
    auto v = valueFromText(editor_.buffer(), def.type.code, formats, def.name, thisYear());
    if (v) {
        if (auto set = b->setFieldValue(f->boundField, *v); !set) v = host::fail(def.name + ": " + set.reason());
    }
    if (!v) {
        if (runtime_) runtime_->MsgInfo(kEntryTitle, v.reason());
        return v.failure();
    }
    editor_.revert(storedText(*f));
    deliverNewValue(*f, ValueReason::EditValue);
    return {};
}

bool Form::typeInto(UIObject& field, const std::string& ch) {
    if (!isEditable(field) || !typesText(field)) return false;
    if (editor_.field() != &field) enterField(field);
    long maxChars = 0;
    std::function<bool(const std::string&)> fits;
    if (field.isBound()) {
        Binding* b = binding(field);
        if (!b) return false;
        auto idx = b->structure().fieldIndex(field.boundField);
        if (!idx) return false;
        const auto& def = b->structure().fields[*idx];
        if (def.type.code == 'A') {
            // Typing stops at the width: characters in the host's tables,
            // bytes of the code page in a dBASE file.
            maxChars = def.type.width;
            const data::TableAccess& table = b->cursor();
            const int field = *idx;
            fits = [&table, field](const std::string& text) { return table.textFits(field, text); };
        }
    }
    if (!editor_.insert(storedText(field), ch, maxChars, fits)) return false;
    afterTyping(field);
    return true;
}

bool Form::editText(UIObject& field, int vk) {
    if (!typesText(field)) return false;
    if (editor_.field() != &field) enterField(field);
    std::string shown = storedText(field);
    if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_HOME || vk == VK_END) {
        editor_.move(shown, vk, false);
        return true;
    }
    if (!isEditable(field)) return false;
    if (!editor_.erase(shown, vk == VK_BACK)) return false;
    afterTyping(field);
    return true;
}

void Form::selectAllText(UIObject& field) {
    if (focus_ != &field || !typesText(field)) return;
    if (editor_.field() != &field) enterField(field);
    editor_.selectAll(storedText(field));
}

void Form::undoTyping() {
    UIObject* f = editor_.field();
    if (!f) return;
    if (!f->isBound()) {
        f->unboundValue = unboundAtEntry_;
        if (editedUnbound_ == f) editedUnbound_ = nullptr;
    }
    editor_.revert(storedText(*f));
}

void Form::toggleLogical(UIObject& field) {
    bool now = isTrue(value(field));
    editor_.selectAll(storedText(field));
    static const Formats plain;
    const Formats& formats = runtime_ ? runtime_->formats() : plain;
    editor_.insert(storedText(field), formats.StrVal(Value(!now)));
    afterTyping(field);
}

void Form::clipboard(UIObject& field, int vk) {
    if (!typesText(field) || !runtime_) return;
    if (editor_.field() != &field) enterField(field);
    std::string shown = storedText(field);
    Desktop& d = runtime_->desktop();
    if (vk == 'C' || vk == 'X') {
        std::string sel = editor_.selection(shown);
        if (sel.empty()) return;
        d.setClipboardText(sel);
        if (vk == 'X' && isEditable(field) && editor_.erase(shown, true)) afterTyping(field);
        return;
    }
    if (!isEditable(field)) return;
    std::string text = d.clipboardText();
    // One line of it: a field holds no line breaks.
    if (auto nl = text.find_first_of("\r\n"); nl != std::string::npos) text.resize(nl);
    if (text.empty()) return;
    typeInto(field, text);
}

void Form::keyPress(const KeyPress& k) { input_.keyPress(k); }
Result<> Form::click(UIObject& o, long row) { return input_.click(o, row); }
Result<> Form::doubleClick(UIObject& o, long row) { return input_.doubleClick(o, row); }
Result<> Form::rightClick(UIObject& o, long row) { return input_.rightClick(o, row); }
Result<> Form::pick(UIObject& o, const std::string& itemText) { return input_.pick(o, itemText); }
void Form::scroll(UIObject& frame, long rows) { input_.scroll(frame, rows); }

void Form::requestClose() {
    // A typed text that does not convert keeps the window open, with its message.
    if (mode == FormMode::Run && !commitEdit()) return;
    if (!runtime_) return;
    if (!runtime_->requestCloseDesign(*this)) return;  // a changed design kept open
    runtime_->closeForm(*this);
}

}  // namespace host::ui
