#include "host/ui/form.h"

#include <algorithm>
#include <sstream>

#include "host/core/text.h"
#include "host/ui/code_unit.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace {
const char* const kKeyViolationTitle = "Key Violation";
const char* const kKeyViolationText = "A record with the same key already exists.";

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '.') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}
}  // namespace

std::optional<DataAction> dataActionFromName(const std::string& name) {
    static const std::pair<const char*, DataAction> names[] = {
        {"DataBegin", DataAction::DataBegin},         {"DataEnd", DataAction::DataEnd},
        {"DataBeginEdit", DataAction::DataBeginEdit}, {"DataEndEdit", DataAction::DataEndEdit},
        {"DataNextRecord", DataAction::DataNextRecord}, {"DataPriorRecord", DataAction::DataPriorRecord},
        {"EditInsertLine", DataAction::EditInsertLine}, {"EditDeleteLine", DataAction::EditDeleteLine},
    };
    for (auto& [n, a] : names)
        if (textEquals(n, name, true)) return a;
    return std::nullopt;
}

Form::Form() : root_(std::make_unique<UIObject>(ObjectKind::Form, "form")) { root_->attachToForm(this); }
Form::~Form() = default;

UIObject* Form::page() {
    for (auto& c : root_->children())
        if (c->kind() == ObjectKind::Page) return c.get();
    return nullptr;
}

bool Form::fail(const std::string& why) {
    lastError_ = why;
    return false;
}

bool Form::fire(UIObject& o, Event& e) {
    if (mode == FormMode::Design || !o.hasHandler(e.kind())) return false;
    bool counts = runtime_ && !isScript;
    if (counts) ++runtime_->formHandlerDepth;
    o.call(e);
    if (counts) --runtime_->formHandlerDepth;
    return true;
}

// ---------------------------------------------------------------- objects

UIObject* Form::object(const std::string& path) {
    auto parts = splitPath(path);
    UIObject* cur = nullptr;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p.empty()) return nullptr;
        if (i == 0) {
            if (textEquals(p, root_->name(), true) || p == "#form") {
                cur = root_.get();
                continue;
            }
            cur = root_->find(p);
        } else {
            cur = cur->find(p);
        }
        if (!cur) return nullptr;
    }
    return cur;
}

UIObject* Form::frameOf(const UIObject& o) {
    for (UIObject* p = const_cast<UIObject*>(&o); p; p = p->parent())
        if (p->kind() == ObjectKind::TableFrame) return p;
    return nullptr;
}

Binding* Form::bindingForTable(const std::string& table) {
    Binding* b = nullptr;
    if (table.empty()) {
        if (bindings_.size() == 1) b = bindings_.begin()->second.get();
    } else {
        auto it = bindings_.find(foldCase(table));
        if (it != bindings_.end()) b = it->second.get();
    }
    // Rows are re-read when another handle changed the table.
    if (b) b->refreshIfChanged();
    return b;
}

Binding* Form::binding(const UIObject& o) {
    if (o.kind() == ObjectKind::TableFrame) return bindingForTable(o.table);
    if (UIObject* frame = frameOf(o)) return bindingForTable(frame->table);
    if (o.isBound()) return bindingForTable(o.table);
    return nullptr;
}

long Form::rowsShown(const UIObject& o) {
    const UIObject* frame = o.kind() == ObjectKind::TableFrame ? &o : frameOf(o);
    if (!frame) return 1;
    for (auto& c : frame->children()) {
        if (c->kind() == ObjectKind::Record && c->rect.h > 0)
            return std::max<long>(1, (frame->rect.h - c->rect.y) / c->rect.h);
    }
    return 1;
}

std::vector<UIObject*> Form::framesOn(Binding& b) {
    std::vector<UIObject*> out;
    if (!page()) return out;
    page()->forEach([&](UIObject& o) {
        if (o.kind() == ObjectKind::TableFrame && bindingForTable(o.table) == &b) out.push_back(&o);
    });
    return out;
}

// ---------------------------------------------------------------- values

Value Form::value(UIObject& o) {
    switch (o.kind()) {
        case ObjectKind::Field:
        case ObjectKind::DropDown:
            if (o.isBound()) {
                Binding* b = binding(o);
                if (!b) return Value();
                auto v = b->fieldValue(o.boundField);
                return v ? *v : Value();
            }
            return o.unboundValue;
        case ObjectKind::CheckBox: return o.unboundValue;
        case ObjectKind::List: return Value(listValue(o));
        case ObjectKind::Text: return Value(o.text);
        default: return Value();
    }
}

std::string Form::displayText(UIObject& o) {
    Value v = value(o);
    if (v.isBlank() || v.isUndefined()) return "";
    if (runtime_) return runtime_->formats().StrVal(v);
    return plainText(v);
}

bool Form::isBlank(UIObject& o) {
    Value v = value(o);
    return v.isBlank() || (v.isString() && v.asString().empty());
}

void Form::deliverNewValue(UIObject& field, Reason r) {
    if (field.inNewValue) return;  // no nested newValue while its own handler runs
    Event e(EventKind::NewValue, &field);
    e.SetReason(r);
    fire(field, e);
}

bool Form::setValue(UIObject& o, const Value& v) {
    if (mode == FormMode::Design) return fail("the form is in design mode");
    switch (o.kind()) {
        case ObjectKind::Field:
        case ObjectKind::DropDown: {
            if (o.readOnly) return fail("the field " + o.name() + " is read-only");
            if (o.isBound()) {
                Binding* b = binding(o);
                if (!b) return fail("the field " + o.name() + " has no table");
                std::string why;
                if (!b->setFieldValue(o.boundField, v, &why)) return fail(why);
            } else {
                o.unboundValue = v;
            }
            o.caret = Size(displayText(o));
            o.selLength = 0;
            if (editedUnbound_ == &o) editedUnbound_ = nullptr;
            deliverNewValue(o, Reason::EditValue);
            return true;
        }
        case ObjectKind::CheckBox:
            if (!v.isLogical()) return fail("a check box takes True or False");
            o.unboundValue = v;
            deliverNewValue(o, Reason::EditValue);
            return true;
        case ObjectKind::Text:
            o.text = v.isString() ? v.asString() : plainText(v);
            return true;
        case ObjectKind::List: return setListValue(o, v.isString() ? v.asString() : plainText(v));
        default: return fail("the object " + o.name() + " has no value");
    }
}

bool Form::setReadOnly(UIObject& o, bool ro) {
    o.readOnly = ro;
    return true;
}

// ---------------------------------------------------------------- lists

static UIObject* dropDownOf(UIObject& o) {
    if (o.kind() == ObjectKind::DropDown) return &o;
    if (o.kind() == ObjectKind::List && o.parent() && o.parent()->kind() == ObjectKind::DropDown) return o.parent();
    return nullptr;
}

// A drop-down field keeps its items on its list child when it has one.
static UIObject* itemsHolder(UIObject& o) {
    UIObject* dd = dropDownOf(o);
    if (!dd) return o.kind() == ObjectKind::List ? &o : nullptr;
    UIObject* l = dd->list();
    return l ? l : dd;
}

long Form::listCount(UIObject& o) {
    UIObject* h = itemsHolder(o);
    return h ? static_cast<long>(h->items.size()) : 0;
}

bool Form::setListCount(UIObject& o, long n) {
    UIObject* h = itemsHolder(o);
    if (!h) return fail("the object " + o.name() + " has no list");
    if (n < 0) return fail("a list count cannot be negative");
    h->items.resize(static_cast<size_t>(n));
    if (h->selection > n) h->selection = n;
    return true;
}

long Form::listSelection(UIObject& o) {
    UIObject* h = itemsHolder(o);
    return h ? h->selection : 0;
}

bool Form::setListSelection(UIObject& o, long n) {
    UIObject* h = itemsHolder(o);
    if (!h) return fail("the object " + o.name() + " has no list");
    if (n < 1 || n > static_cast<long>(h->items.size()) + 1) return fail("no list item " + std::to_string(n));
    h->selection = n;
    return true;
}

std::string Form::listValue(UIObject& o) {
    UIObject* h = itemsHolder(o);
    if (!h || h->selection < 1 || h->selection > static_cast<long>(h->items.size())) return "";
    return h->items[h->selection - 1];
}

bool Form::setListValue(UIObject& o, const std::string& text) {
    UIObject* h = itemsHolder(o);
    if (!h) return fail("the object " + o.name() + " has no list");
    if (h->selection == static_cast<long>(h->items.size()) + 1) {
        h->items.push_back(text);
        return true;
    }
    if (h->selection < 1) return fail("the list has no selected item");
    h->items[h->selection - 1] = text;
    return true;
}

// ---------------------------------------------------------------- rows

void Form::runCanDepart(Binding& b) {
    for (UIObject* frame : framesOn(b)) {
        for (auto& c : frame->children()) {
            if (c->kind() == ObjectKind::Record && c->hasHandler(EventKind::CanDepart)) {
                Event e(EventKind::CanDepart, c.get());
                fire(*c, e);
            }
        }
    }
}

void Form::postRowsOnClose() {
    commitField(focus_);
    for (auto& [name, b] : bindings_) {
        runCanDepart(*b);
        if (!b->post()) b->undo();
    }
}

bool Form::leaveRow(Binding& b) {
    runCanDepart(b);
    data::WriteResult r = b.post();
    if (r) return true;
    if (runtime_) {
        if (r.keyViolation)
            runtime_->MsgInfo(kKeyViolationTitle, kKeyViolationText);
        else
            runtime_->MsgInfo("Error", "The record could not be posted: " + r.reason);
    }
    return fail(r.reason);
}

void Form::ensureVisible(Binding& b) {
    long cur = b.currentRow();
    for (UIObject* frame : framesOn(b)) {
        long shown = rowsShown(*frame);
        if (cur > 0 && cur < frame->topRow) frame->topRow = cur;
        if (cur >= frame->topRow + shown) frame->topRow = cur - shown + 1;
        long maxTop = std::max<long>(1, b.rowCount() - shown + 1);
        frame->topRow = std::clamp<long>(frame->topRow, 1, maxTop);
    }
}

void Form::deliverArrive(UIObject& field) {
    Event e(EventKind::Arrive, &field);
    fire(field, e);
}

void Form::arriveIfFocused(Binding& b) {
    if (focus_ && binding(*focus_) == &b && b.rowCount() > 0) deliverArrive(*focus_);
}

bool Form::moveRow(UIObject& o, long row) {
    Binding* b = binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    if (row < 1 || row > b->rowCount()) return fail("no row " + std::to_string(row));
    if (row == b->currentRow()) return true;
    if (!leaveRow(*b)) return false;
    if (data::WriteResult r = b->moveToRow(row); !r) return fail(r.reason);
    ensureVisible(*b);
    arriveIfFocused(*b);
    return true;
}

bool Form::action(UIObject& o, DataAction a) {
    if (mode == FormMode::Design) return fail("the form is in design mode");
    Binding* b = binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    switch (a) {
        case DataAction::DataBegin:
            if (b->rowCount() == 0) return true;
            if (b->currentRow() == 1) {
                // Already there: the frame still shows its rows from the top.
                for (UIObject* f : framesOn(*b)) f->topRow = 1;
                arriveIfFocused(*b);
                return true;
            }
            return moveRow(o, 1);
        case DataAction::DataEnd:
            if (b->rowCount() == 0) return true;
            return moveRow(o, b->rowCount());
        case DataAction::DataBeginEdit:
            b->beginEdit();
            ensureVisible(*b);
            return true;
        case DataAction::DataEndEdit:
            if (!leaveRow(*b)) return false;
            b->endEdit();
            ensureVisible(*b);
            return true;
        case DataAction::DataPriorRecord:
            if (b->currentRow() <= 1) return fail("at the first record");
            return moveRow(o, b->currentRow() - 1);
        case DataAction::DataNextRecord: {
            long cur = b->currentRow();
            if (cur < b->rowCount()) return moveRow(o, cur + 1);
            if (!b->editMode()) return fail("at the last record");
            if (b->onNewRow() && !b->dirty()) return true;  // stays on the untouched new row
            [[fallthrough]];
        }
        case DataAction::EditInsertLine: {
            if (!b->editMode()) return fail("not in edit mode");
            if (!leaveRow(*b)) return false;
            if (data::WriteResult r = b->insertRowAfter(); !r) return fail(r.reason);
            ensureVisible(*b);
            arriveIfFocused(*b);
            return true;
        }
        case DataAction::EditDeleteLine: return deleteRecord(o);
    }
    return false;
}

bool Form::moveToRecNo(UIObject& o, long n) {
    Binding* b = binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    if (n < 1 || n > b->cursor().nRecords()) return fail("no record " + std::to_string(n));
    return moveRow(o, b->rowOfRecNo(n));
}

bool Form::moveToRecord(UIObject& o, const data::TCursor& tc) {
    if (tc.recNo() < 1) return fail("the cursor has no current record");
    return moveToRecNo(o, tc.recNo());
}

bool Form::locate(UIObject& o, const std::string& field, const Value& v) {
    Binding* b = binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    if (!b->structure().fieldIndex(field)) return fail("the table has no field " + field);
    if (!leaveRow(*b)) return false;
    long rec = b->findRecNo(field, v);
    if (rec == 0) return fail("no record matches");
    return moveRow(o, b->rowOfRecNo(rec));
}

bool Form::deleteRecord(UIObject& o) {
    Binding* b = binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    if (!b->editMode()) return fail("not in edit mode");
    if (data::WriteResult r = b->deleteRow(); !r) return fail(r.reason);
    ensureVisible(*b);
    arriveIfFocused(*b);
    return true;
}

long Form::recNo(UIObject& o) {
    Binding* b = binding(o);
    return b ? b->currentRow() : 0;
}

bool Form::setFilter(UIObject& o, const std::vector<Value>& values) {
    Binding* b = binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    std::string why;
    if (!b->setFilter(values, &why)) return fail(why);
    for (UIObject* f : framesOn(*b)) f->topRow = 1;
    arriveIfFocused(*b);
    return true;
}

void Form::FormReturn(const Value& v) {
    returned_ = true;
    returnValue_ = v;
}

// ---------------------------------------------------------------- focus

UIObject* Form::focusTargetOf(UIObject& o) {
    if (o.kind() == ObjectKind::TableFrame || o.kind() == ObjectKind::Record) {
        UIObject* first = nullptr;
        o.forEach([&](UIObject& c) {
            if (!first && c.isFieldLike() && c.tabStop) first = &c;
        });
        return first;
    }
    if (o.kind() == ObjectKind::List) return dropDownOf(o);
    if (o.isFocusable()) return &o;
    for (UIObject* p = o.parent(); p; p = p->parent())
        if (p->kind() == ObjectKind::Button) return p;
    return nullptr;
}

void Form::commitField(UIObject* field) {
    if (field && editedUnbound_ == field) {
        editedUnbound_ = nullptr;
        deliverNewValue(*field, Reason::EditValue);
    }
}

bool Form::setFocus(UIObject* target) {
    if (!target || target == focus_) return true;
    UIObject* old = focus_;
    commitField(old);
    if (old) {
        Binding* ob = binding(*old);
        if (ob && ob != binding(*target) && !leaveRow(*ob)) return false;
    }
    focus_ = target;
    if (target->isFieldLike()) {
        target->caret = Size(displayText(*target));
        target->selLength = 0;
        Binding* b = binding(*target);
        if (!b || b->rowCount() > 0) deliverArrive(*target);
    }
    return true;
}

bool Form::moveTo(UIObject& o) {
    UIObject* t = focusTargetOf(o);
    if (!t) return fail("the object " + o.name() + " cannot take the focus");
    return setFocus(t);
}

std::vector<UIObject*> Form::tabOrder() {
    std::vector<UIObject*> order;
    if (!page()) return order;
    page()->forEach([&](UIObject& o) {
        if (o.isFocusable() && o.kind() != ObjectKind::List) order.push_back(&o);
    });
    return order;
}

void Form::moveFocusByTab(bool backwards) {
    auto order = tabOrder();
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), focus_);
    long i = it == order.end() ? -1 : static_cast<long>(it - order.begin());
    long n = static_cast<long>(order.size());
    long next = backwards ? (i <= 0 ? n - 1 : i - 1) : (i + 1) % n;
    setFocus(order[next]);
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

void Form::fieldTextChanged(UIObject& field, const std::string& newText) {
    if (field.isBound()) {
        Binding* b = binding(field);
        std::string why;
        if (b) b->setFieldValue(field.boundField, Value(newText), &why);
    } else {
        field.unboundValue = Value(newText);
        editedUnbound_ = &field;
    }
}

bool Form::typeInto(UIObject& field, const std::string& ch) {
    if (!isEditable(field)) return false;
    std::string text = displayText(field);
    long len = Size(text);
    long caret = std::clamp<long>(field.caret, 0, len);
    long selFrom = caret, selLen = 0;
    if (field.selLength > 0) {
        selFrom = std::clamp<long>(field.selStart, 0, len);
        selLen = std::min(field.selLength, len - selFrom);
    }
    std::string next = SubStr(text, 1, selFrom) + ch + SubStr(text, selFrom + selLen + 1);
    if (field.isBound()) {
        Binding* b = binding(field);
        if (!b) return false;
        auto idx = b->structure().fieldIndex(field.boundField);
        if (!idx) return false;
        const auto& def = b->structure().fields[*idx];
        if (def.type.code == 'A' && Size(next) > def.type.width) return false;  // typing stops at the width
        std::string why;
        if (!b->setFieldValue(field.boundField, Value(next), &why)) return false;
    } else {
        fieldTextChanged(field, next);
    }
    field.caret = selFrom + Size(ch);
    field.selLength = 0;
    return true;
}

bool Form::editText(UIObject& field, int vk) {
    std::string text = displayText(field);
    long len = Size(text);
    long caret = std::clamp<long>(field.caret, 0, len);
    switch (vk) {
        case VK_LEFT: field.caret = std::max<long>(0, caret - 1); field.selLength = 0; return true;
        case VK_RIGHT: field.caret = std::min(len, caret + 1); field.selLength = 0; return true;
        case VK_HOME: field.caret = 0; field.selLength = 0; return true;
        case VK_END: field.caret = len; field.selLength = 0; return true;
        default: break;
    }
    if (!isEditable(field)) return false;
    std::string next;
    if (field.selLength > 0) {
        long from = std::clamp<long>(field.selStart, 0, len);
        next = SubStr(text, 1, from) + SubStr(text, from + field.selLength + 1);
        field.caret = from;
    } else if (vk == VK_BACK) {
        if (caret == 0) return false;
        next = SubStr(text, 1, caret - 1) + SubStr(text, caret + 1);
        field.caret = caret - 1;
    } else {  // delete
        if (caret >= len) return false;
        next = SubStr(text, 1, caret) + SubStr(text, caret + 2);
    }
    field.selLength = 0;
    if (field.isBound() && next.empty()) {
        Binding* b = binding(field);
        std::string why;
        if (b) b->setFieldValue(field.boundField, Value(), &why);
    } else {
        fieldTextChanged(field, next);
    }
    return true;
}

// ---------------------------------------------------------------- keys

void Form::keyPress(const KeyPress& k) {
    if (!open_) return;
    if (mode == FormMode::Design) {
        if (k.alt && k.vk == VK_F4) requestClose();
        return;
    }
    Event e(EventKind::KeyPhysical, focus_ ? focus_ : root_.get());
    e.setKey(k);
    // The form sees every key first, marked as its prefilter pass.
    e.setPreFilter(true);
    fire(*root_, e);
    e.setPreFilter(false);
    if (!open_) return;
    if (focus_) fire(*focus_, e);
    if (!open_) return;
    if (e.defaultEnabled() && focus_) {
        e.setTarget(root_.get());
        fire(*root_, e);  // the form's own pass
        if (!open_) return;
    }
    if (!e.defaultEnabled()) return;
    defaultPhysical(e);
    if (!open_ || e.key().character.empty() || !focus_) return;
    Event c(EventKind::KeyChar, focus_);
    KeyPress ck = e.key();
    c.setKey(ck);
    fire(*focus_, c);
    if (!open_ || !c.defaultEnabled()) return;
    defaultChar(c);
}

void Form::defaultPhysical(Event& e) {
    int vk = e.VCharCode();
    const KeyPress& k = e.key();
    if (k.alt && vk == VK_F4) {
        requestClose();
        return;
    }
    if (!focus_) return;
    Binding* b = binding(*focus_);
    switch (vk) {
        case VK_F9:
            if (b) {
                if (b->editMode()) {
                    if (leaveRow(*b)) b->endEdit();
                } else {
                    b->beginEdit();
                }
                ensureVisible(*b);
            }
            return;
        case VK_INSERT:
            if (b && b->editMode() && !k.ctrl && !k.shift) action(*focus_, DataAction::EditInsertLine);
            return;
        case VK_DELETE:
            if (k.ctrl && b && b->editMode()) deleteRecord(*focus_);
            return;
        case VK_ESCAPE:
            if (b) {
                b->undo();
                focus_->caret = Size(displayText(*focus_));
            }
            return;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (!b || b->rowCount() == 0) return;
            long step = (vk == VK_UP || vk == VK_DOWN) ? 1 : rowsShown(*focus_);
            long cur = b->currentRow();
            if (vk == VK_UP || vk == VK_PRIOR) {
                moveRow(*focus_, std::max<long>(1, cur - step));
            } else if (cur == b->rowCount()) {
                if (vk == VK_DOWN && b->editMode()) action(*focus_, DataAction::DataNextRecord);
            } else {
                moveRow(*focus_, std::min(b->rowCount(), cur + step));
            }
            return;
        }
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
            if (focus_->isFieldLike()) editText(*focus_, vk);
            return;
        default: return;
    }
}

void Form::pushButton(UIObject& button) {
    Event e(EventKind::PushButton, &button);
    pressed = &button;
    fire(button, e);
    if (pressed == &button) pressed = nullptr;
}

void Form::defaultChar(Event& e) {
    const std::string& ch = e.Char();
    UIObject* f = focus_;
    if (!f) return;
    if (ch == "\t") {
        moveFocusByTab(e.IsShiftKeyDown());
        return;
    }
    if (f->kind() == ObjectKind::Button && (ch == "\r" || ch == " ")) {
        pushButton(*f);
        return;
    }
    if (f->kind() == ObjectKind::CheckBox && ch == " ") {
        setValue(*f, Value(!isTrue(f->unboundValue)));
        return;
    }
    if (ch == "\r") {
        // Enter moves on as Tab does; in a table frame's last field, to the next row.
        if (UIObject* frame = frameOf(*f)) {
            UIObject* last = nullptr;
            frame->forEach([&](UIObject& o) {
                if (o.isFieldLike() && o.tabStop) last = &o;
            });
            if (last == f) {
                action(*f, DataAction::DataNextRecord);
                return;
            }
        }
        moveFocusByTab(false);
        return;
    }
    if (ch == "\b") {
        if (f->isFieldLike()) editText(*f, VK_BACK);
        return;
    }
    if (ch == "\x7f") {
        if (f->isFieldLike()) editText(*f, VK_DELETE);
        return;
    }
    if (static_cast<unsigned char>(ch[0]) < 0x20) return;
    if (f->isFieldLike()) typeInto(*f, ch);
}

// ---------------------------------------------------------------- mouse

void Form::dispatchMouse(UIObject& o, EventKind k) {
    Event e(k, &o);
    fire(o, e);
}

bool Form::click(UIObject& o, long row) {
    if (!open_) return false;
    if (mode == FormMode::Design) {
        selected = &o;
        return true;
    }
    UIObject* target = focusTargetOf(o);
    if (!target) return true;  // a click on a text or a box does nothing
    Binding* tb = binding(*target);
    if (row > 0) {
        if (!tb) return fail("the object " + o.name() + " has no rows");
        UIObject* frame = frameOf(*target);
        long top = frame ? frame->topRow : 1;
        long wanted = top + row - 1;
        if (row > rowsShown(*target) || wanted > tb->rowCount()) return fail("row " + std::to_string(row) + " is not shown");
        // Leave the focused object first, then make the row current, then focus it.
        if (focus_ && focus_ != target) {
            commitField(focus_);
            Binding* ob = binding(*focus_);
            if (ob && ob != tb && !leaveRow(*ob)) return false;
        }
        if (!moveRow(*target, wanted)) return false;
    }
    if (!setFocus(target)) return false;
    if (target->kind() == ObjectKind::Button) {
        pushButton(*target);
    } else if (target->kind() == ObjectKind::CheckBox) {
        setValue(*target, Value(!isTrue(target->unboundValue)));
    } else if (target->isFieldLike()) {
        target->caret = Size(displayText(*target));
    }
    return true;
}

bool Form::doubleClick(UIObject& o, long row) {
    if (!click(o, row)) return false;
    if (!open_) return true;
    UIObject* target = focusTargetOf(o);
    if (target && mode == FormMode::Run) dispatchMouse(*target, EventKind::MouseDouble);
    return true;
}

bool Form::rightClick(UIObject& o, long row) {
    if (!open_) return false;
    if (mode == FormMode::Design) return true;
    UIObject* target = focusTargetOf(o);
    if (!target) return true;
    if (target->isFieldLike()) {
        if (row > 0) {
            Binding* tb = binding(*target);
            UIObject* frame = frameOf(*target);
            long wanted = (frame ? frame->topRow : 1) + row - 1;
            if (!tb || row > rowsShown(*target) || wanted > tb->rowCount()) return fail("row " + std::to_string(row) + " is not shown");
            if (focus_ && focus_ != target) {
                commitField(focus_);
                Binding* ob = binding(*focus_);
                if (ob && ob != tb && !leaveRow(*ob)) return false;
            }
            if (!moveRow(*target, wanted)) return false;
        }
        if (!setFocus(target)) return false;
    }
    dispatchMouse(*target, EventKind::MouseRightDown);
    return true;
}

bool Form::pick(UIObject& o, const std::string& itemText) {
    UIObject* dd = dropDownOf(o);
    if (!dd) return fail("the object " + o.name() + " is not a drop-down field");
    UIObject* h = itemsHolder(*dd);
    auto it = std::find(h->items.begin(), h->items.end(), itemText);
    if (it == h->items.end()) return fail("the list of " + dd->name() + " has no item \"" + itemText + "\"");
    if (mode == FormMode::Design) return true;
    if (!setFocus(dd)) return false;
    h->selection = static_cast<long>(it - h->items.begin()) + 1;
    dd->unboundValue = Value(itemText);
    dd->caret = Size(itemText);
    deliverNewValue(*dd, Reason::EditValue);
    return true;
}

void Form::scroll(UIObject& frameObj, long rows) {
    UIObject* frame = frameObj.kind() == ObjectKind::TableFrame ? &frameObj : frameOf(frameObj);
    if (!frame) return;
    Binding* b = binding(*frame);
    if (!b) return;
    long shown = rowsShown(*frame);
    long maxTop = std::max<long>(1, b->rowCount() - shown + 1);
    frame->topRow = std::clamp<long>(frame->topRow + rows, 1, maxTop);
}

void Form::requestClose() {
    if (runtime_) runtime_->closeForm(*this);
}

}  // namespace host::ui
