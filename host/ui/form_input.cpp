// Input to a form: the focus, typing into fields, key routing with the
// default handling of keys, and mouse clicks.
#include "host/ui/form.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/ui/runtime.h"
#include "host/ui/tab_order.h"

namespace host::ui {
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

std::vector<UIObject*> Form::tabOrder() { return tabOrderOf(*this); }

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
    if (navigationKey(k)) return;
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

bool Form::focusRow(UIObject& target, long row) {
    if (row > 0) {
        Binding* tb = binding(target);
        if (!tb) return fail("the object " + target.name() + " has no rows");
        UIObject* frame = frameOf(target);
        long wanted = (frame ? frame->topRow : 1) + row - 1;
        if (row > rowsShown(target) || wanted > tb->rowCount())
            return fail("row " + std::to_string(row) + " is not shown");
        // Leave the focused object first, then make the row current, then focus it.
        if (focus_ && focus_ != &target) {
            commitField(focus_);
            Binding* ob = binding(*focus_);
            if (ob && ob != tb && !leaveRow(*ob)) return false;
        }
        if (!moveRow(target, wanted)) return false;
    }
    return setFocus(&target);
}

bool Form::click(UIObject& o, long row) {
    if (!open_) return false;
    if (mode == FormMode::Design) {
        selected = &o;
        return true;
    }
    UIObject* target = focusTargetOf(o);
    if (!target) return true;  // a click on a text or a box does nothing
    if (!focusRow(*target, row)) return false;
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
    if (target->isFieldLike() && !focusRow(*target, row)) return false;
    dispatchMouse(*target, EventKind::MouseRightDown);
    return true;
}

bool Form::pick(UIObject& o, const std::string& itemText) {
    UIObject* dd = o.dropDownField();
    if (!dd) return fail("the object " + o.name() + " is not a drop-down field");
    UIObject* h = dd->itemsHolder();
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
