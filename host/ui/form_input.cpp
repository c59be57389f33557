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
    auto v = valueFromText(editor_.buffer(), def.type.code, formats, def.name);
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

bool Form::askDeleteRecord() {
    if (!runtime_) return true;
    return runtime_->MsgQuestion("Delete", "Delete this record?") == "ja";
}

// ---------------------------------------------------------------- keys

void Form::keyPress(const KeyPress& k) {
    if (!open_) return;
    if (document && document->keyPress(k)) return;
    if (mode == FormMode::Design) {
        if (k.alt && k.vk == VK_F4) requestClose();
        else if (design) design->keyPress(k);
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
    // Alt+Down opens the list of a drop-down field (and moves on as Down does).
    if (k.alt && vk == VK_DOWN && focus_->kind() == ObjectKind::DropDown) showList(*focus_);
    if (!open_ || !focus_) return;
    if (navigationKey(k)) return;
    Binding* b = binding(*focus_);
    switch (vk) {
        case VK_F9:
            if (b) {
                if (b->editMode()) {
                    if (rows_.leaveRow(*b)) b->endEdit().discard();
                } else {
                    b->beginEdit();
                }
                rows_.ensureVisible(*b);
            }
            return;
        case VK_INSERT:
            if (b && b->editMode() && !k.ctrl && !k.shift && action(*focus_, DataAction::EditInsertLine)) {
                // A new record starts in its first field.
                if (UIObject* frame = frameOf(*focus_))
                    if (UIObject* first = focusTargetOf(*frame)) setFocus(first).discard();
            }
            return;
        case VK_DELETE:
            if (k.ctrl && b && b->editMode()) {
                undoTyping();
                if (askDeleteRecord()) deleteRecord(*focus_).discard();
            }
            return;
        case VK_ESCAPE:
            // The first Escape undoes the field's typing, the next the record.
            if (editor_.typed(*focus_)) {
                undoTyping();
            } else if (b) {
                b->undo();
                enterField(*focus_);
            }
            return;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (!b || b->rowCount() == 0) return;
            if (k.ctrl && (vk == VK_PRIOR || vk == VK_NEXT)) {
                action(*focus_, vk == VK_PRIOR ? DataAction::DataBegin : DataAction::DataEnd).discard();
                return;
            }
            long step = (vk == VK_UP || vk == VK_DOWN) ? 1 : rowsShown(*focus_);
            long cur = b->currentRow();
            if (vk == VK_UP || vk == VK_PRIOR) {
                rows_.moveRow(*focus_, std::max<long>(1, cur - step)).discard();
            } else if (cur == b->rowCount()) {
                if (vk == VK_DOWN && b->editMode()) action(*focus_, DataAction::DataNextRecord).discard();
            } else {
                rows_.moveRow(*focus_, std::min(b->rowCount(), cur + step)).discard();
            }
            return;
        }
        case VK_HOME:
        case VK_END:
        case VK_LEFT:
        case VK_RIGHT:
            if (focus_->isFieldLike()) {
                if (k.shift && typesText(*focus_)) {
                    if (editor_.field() != focus_) enterField(*focus_);
                    editor_.move(storedText(*focus_), vk, true);
                } else {
                    editText(*focus_, vk);
                }
            }
            return;
        case 'A':
            if (k.ctrl && focus_->isFieldLike() && typesText(*focus_)) {
                if (editor_.field() != focus_) enterField(*focus_);
                editor_.selectAll(storedText(*focus_));
            }
            return;
        case 'C':
        case 'X':
        case 'V':
            if (k.ctrl && focus_->isFieldLike()) clipboard(*focus_, vk);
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
        setValue(*f, Value(!isTrue(f->unboundValue))).discard();
        return;
    }
    if (ch == " " && f->isBound() && typesText(*f) && isEditable(*f)) {
        // Space toggles a Logical field.
        if (Binding* b = binding(*f)) {
            auto idx = b->structure().fieldIndex(f->boundField);
            if (idx && b->structure().fields[*idx].type.code == 'L') {
                toggleLogical(*f);
                return;
            }
        }
    }
    if (ch == "\r") {
        // Enter moves on as Tab does; in a table frame's last field, to the next row.
        if (UIObject* frame = frameOf(*f)) {
            UIObject* last = nullptr;
            frame->forEach([&](UIObject& o) {
                if (o.isFieldLike() && o.tabStop) last = &o;
            });
            if (last == f) {
                // The next record starts in its first field.
                if (action(*f, DataAction::DataNextRecord))
                    if (UIObject* first = focusTargetOf(*frame)) setFocus(first).discard();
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

Result<> Form::focusRow(UIObject& target, long row) {
    if (row > 0) {
        Binding* tb = binding(target);
        if (!tb) return fail("the object " + target.name() + " has no rows");
        UIObject* frame = frameOf(target);
        long wanted = (frame ? frame->topRow : 1) + row - 1;
        if (!rowShown(target, row)) return fail("row " + std::to_string(row) + " is not shown");
        // Leave the focused object first, then make the row current, then focus it.
        if (focus_ && focus_ != &target) {
            commitField(focus_);
            Binding* ob = binding(*focus_);
            if (ob && ob != tb) HOST_TRY(rows_.leaveRow(*ob));
        }
        HOST_TRY(rows_.moveRow(target, wanted));
    }
    return setFocus(&target);
}

Result<> Form::click(UIObject& o, long row) {
    if (!open_) return fail("the form is closed");
    if (mode == FormMode::Design) {
        if (design)
            design->click(o, false);
        else
            selected = &o;
        return {};
    }
    UIObject* target = focusTargetOf(o);
    if (!target) return {};  // a click on a text or a box does nothing
    HOST_TRY(focusRow(*target, row));
    if (target->kind() == ObjectKind::Button) {
        pushButton(*target);
    } else if (target->kind() == ObjectKind::CheckBox) {
        setValue(*target, Value(!isTrue(target->unboundValue))).discard();
    } else if (o.kind() == ObjectKind::List && o.parent() && o.parent()->kind() == ObjectKind::DropDown &&
               focus_ == o.parent()) {
        // The drop-down button: the field has the focus, its list opens.
        showList(*focus_);
    }
    return {};
}

void Form::showList(UIObject& dropDown) {
    if (runtime_ && runtime_->hasDesktop()) runtime_->desktop().showList(*this, dropDown);
}

Result<> Form::doubleClick(UIObject& o, long row) {
    HOST_TRY(click(o, row));
    if (!open_) return {};
    UIObject* target = focusTargetOf(o);
    if (target && mode == FormMode::Run) dispatchMouse(*target, EventKind::MouseDouble);
    return {};
}

Result<> Form::rightClick(UIObject& o, long row) {
    if (!open_) return fail("the form is closed");
    if (mode == FormMode::Design) return {};
    UIObject* target = focusTargetOf(o);
    if (!target) return {};
    if (target->isFieldLike()) HOST_TRY(focusRow(*target, row));
    dispatchMouse(*target, EventKind::MouseRightDown);
    return {};
}

Result<> Form::pick(UIObject& o, const std::string& itemText) {
    UIObject* dd = o.dropDownField();
    if (!dd) return fail("the object " + o.name() + " is not a drop-down field");
    UIObject* h = dd->itemsHolder();
    auto it = std::find(h->items.begin(), h->items.end(), itemText);
    if (it == h->items.end()) return fail("the list of " + dd->name() + " has no item \"" + itemText + "\"");
    if (mode == FormMode::Design) return {};
    HOST_TRY(setFocus(dd));
    h->selection = static_cast<long>(it - h->items.begin()) + 1;
    dd->unboundValue = Value(itemText);
    dd->caret = Size(itemText);
    deliverNewValue(*dd, ValueReason::EditValue);
    return {};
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
    // A typed text that does not convert keeps the window open, with its message.
    if (mode == FormMode::Run && !commitEdit()) return;
    if (!runtime_) return;
    if (!runtime_->requestCloseDesign(*this)) return;  // a changed design kept open
    runtime_->closeForm(*this);
}

}  // namespace host::ui
