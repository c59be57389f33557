// A form's input: key presses and clicks from a desktop go to the objects'
// handlers (the form first, as its prefilter pass, then the focused object,
// then the form again), then to the host's default handling of each key and
// click; keys that reach the form's functions without a mouse.
#include "host/ui/input_router.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/ui/documents/design_session.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"

namespace host::ui {

// Only the answer "ja" lets the deletion go on. Without a runtime there is no one to ask, and the
// deletion counts as agreed.
bool InputRouter::askDeleteRecord() {
    if (!form_.runtime()) return true;
    return form_.runtime()->MsgQuestion("Delete", "Delete this record?") == "ja";
}

// ---------------------------------------------------------------- keys

void InputRouter::keyPress(const KeyPress& k) {
    // The form can be closed by any handler or default action below, so isOpen is tested again
    // after each of them before the form is used further.
    if (!form_.isOpen()) return;
    // A document attached to the form gets the key before any handler and can take it entirely.
    if (form_.document && form_.document->keyPress(k)) return;
    if (form_.mode == FormMode::Design) {
        // A design's keys are its session's (taken above); Alt+F4 closes it.
        if (k.alt && k.vk == VK_F4) form_.requestClose();
        return;
    }
    // Without a focus the event is aimed at the form itself, which then sees it only in the
    // prefilter pass.
    Event e(EventKind::KeyPhysical, focus_ ? focus_ : &form_.root());
    e.setKey(k);
    // The form sees every key first, marked as its prefilter pass.
    e.setPreFilter(true);
    form_.fire(form_.root(), e);
    e.setPreFilter(false);
    if (!form_.isOpen()) return;
    if (focus_) form_.fire(*focus_, e);
    if (!form_.isOpen()) return;
    // A handler that disables the default in either earlier pass also cancels the form's own pass.
    if (e.defaultEnabled() && focus_) {
        e.setTarget(&form_.root());
        form_.fire(form_.root(), e);  // the form's own pass
        if (!form_.isOpen()) return;
    }
    if (!e.defaultEnabled()) return;
    defaultPhysical(e);
    // Keys that carry no character end here. The default action may have moved the focus, so the
    // character goes to the object that has the focus now.
    if (!form_.isOpen() || e.key().character.empty() || !focus_) return;
    Event c(EventKind::KeyChar, focus_);
    KeyPress ck = e.key();
    c.setKey(ck);
    form_.fire(*focus_, c);
    if (!form_.isOpen() || !c.defaultEnabled()) return;
    defaultChar(c);
}

// Alt+F4 comes before the test on the focus, so it closes a form in which nothing has the focus.
// Keys that navigationKey takes never reach the switch.
void InputRouter::defaultPhysical(Event& e) {
    int vk = e.VCharCode();
    const KeyPress& k = e.key();
    if (k.alt && vk == VK_F4) {
        form_.requestClose();
        return;
    }
    if (!focus_) return;
    // Alt+Down opens the list of a drop-down field (and moves on as Down does).
    if (k.alt && vk == VK_DOWN && focus_->kind() == ObjectKind::DropDown) showList(*focus_);
    if (!form_.isOpen() || !focus_) return;
    if (navigationKey(k)) return;
    Binding* b = form_.binding(*focus_);
    switch (vk) {
        case VK_F9:
            if (b) {
                if (b->editMode()) {
                    // Edit mode ends only if the row could be left; a row that cannot be left
                    // keeps the table in edit mode.
                    if (form_.rows().leaveRow(*b)) b->endEdit().discard();
                } else {
                    b->beginEdit();
                }
                form_.rows().ensureVisible(*b);
            }
            return;
        case VK_INSERT:
            if (b && b->editMode() && !k.ctrl && !k.shift && form_.action(*focus_, DataAction::EditInsertLine)) {
                // A new record starts in its first field.
                if (UIObject* frame = form_.frameOf(*focus_))
                    if (UIObject* first = focusTargetOf(*frame)) setFocus(first).discard();
            }
            return;
        case VK_DELETE:
            // The typing is undone before the question, so it is lost even when the user answers
            // no. Delete without Ctrl does nothing here; erasing a character comes through
            // defaultChar as "\x7f".
            if (k.ctrl && b && b->editMode()) {
                undoTyping();
                if (!askDeleteRecord()) return;
                if (auto gone = form_.deleteRecord(*focus_); !gone && form_.runtime())
                    form_.runtime()->reportFailure("delete a record of " + b->hostName() + ": " + gone.reason());
            }
            return;
        case VK_RETURN:
            // Enter without Ctrl is handled in defaultChar, where it moves on to the next field or
            // row.
            if (k.ctrl && !k.alt && !k.shift && takesLineBreaks(*focus_)) typeInto(*focus_, "\n");
            return;
        case VK_ESCAPE:
            // The first Escape undoes the field's typing, the next the record.
            if (editor_.typed(*focus_)) {
                undoTyping();
            } else if (b) {
                // After the record is undone the field is entered again, so the buffer holds the
                // restored text.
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
                form_.action(*focus_, vk == VK_PRIOR ? DataAction::DataBegin : DataAction::DataEnd).discard();
                return;
            }
            // A page is as many rows as are shown. With 10 shown and 25 in the table, Page Up from
            // row 5 gives max(1, -5) = 1 and Page Down from row 20 gives min(25, 30) = 25.
            long step = (vk == VK_UP || vk == VK_DOWN) ? 1 : form_.rowsShown(*focus_);
            long cur = b->currentRow();
            if (vk == VK_UP || vk == VK_PRIOR) {
                form_.rows().moveRow(*focus_, std::max<long>(1, cur - step)).discard();
            } else if (cur == b->rowCount()) {
                // On the last row only Down in edit mode goes further, by asking for the next
                // record; Page Down, or Down outside edit mode, stays put.
                if (vk == VK_DOWN && b->editMode()) form_.action(*focus_, DataAction::DataNextRecord).discard();
            } else {
                form_.rows().moveRow(*focus_, std::min(b->rowCount(), cur + step)).discard();
            }
            return;
        }
        case VK_HOME:
        case VK_END:
        case VK_LEFT:
        case VK_RIGHT:
            if (focus_->isFieldLike()) {
                if (k.shift && typesText(*focus_)) {
                    // The buffer may belong to no field or another one, so it is loaded for this
                    // field before the caret moves and the selection grows.
                    if (editor_.field() != focus_) enterField(*focus_);
                    editor_.move(form_.storedText(*focus_), vk, true);
                } else {
                    editText(*focus_, vk);
                }
            }
            return;
        case 'A':
            if (k.ctrl && focus_->isFieldLike() && typesText(*focus_)) {
                if (editor_.field() != focus_) enterField(*focus_);
                editor_.selectAll(form_.storedText(*focus_));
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

void InputRouter::pushButton(UIObject& button) {
    Event e(EventKind::PushButton, &button);
    pressed_ = &button;
    form_.fire(button, e);
    // The handler may have changed pressed_ meanwhile, through setPressed or forgetObjects, so it
    // is cleared only if it still names this button.
    if (pressed_ == &button) pressed_ = nullptr;
}

// The order of the tests matters: a button takes Enter and Space, and a check box or Logical field
// takes Space, before Enter moves on and before the character is typed as text.
void InputRouter::defaultChar(Event& e) {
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
        form_.setValue(*f, Value(!isTrue(f->unboundValue))).discard();
        return;
    }
    if (ch == " " && f->isBound() && typesText(*f) && isEditable(*f)) {
        // Space toggles a Logical field.
        if (Binding* b = form_.binding(*f)) {
            auto idx = b->structure().fieldIndex(f->boundField);
            if (idx && b->structure().fields[*idx].type.code == 'L') {
                toggleLogical(*f);
                return;
            }
        }
    }
    if (ch == "\r") {
        // Enter moves on as Tab does; in a table frame's last field, to the next row.
        if (UIObject* frame = form_.frameOf(*f)) {
            UIObject* last = nullptr;
            frame->forEach([&](UIObject& o) {
                // Each match replaces the one before, so last ends as the frame's final tab stop.
                if (o.isFieldLike() && o.tabStop) last = &o;
            });
            if (last == f) {
                // The next record starts in its first field.
                if (form_.action(*f, DataAction::DataNextRecord))
                    if (UIObject* first = focusTargetOf(*frame)) setFocus(first).discard();
                // Returns even when there was no next record to go to, so Enter in the last field
                // does not leave the frame.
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
    // Other control characters are not typed. The cast keeps bytes from 0x80 up from counting as
    // negative where char is signed, which would drop them as well.
    if (static_cast<unsigned char>(ch[0]) < 0x20) return;
    if (f->isFieldLike()) typeInto(*f, ch);
}

// ---------------------------------------------------------------- mouse

void InputRouter::dispatchMouse(UIObject& o, EventKind k) {
    Event e(k, &o);
    form_.fire(o, e);
}

// A row of 0 skips the row change and only sets the focus. A failure on the way leaves the focus
// where it was.
Result<> InputRouter::focusRow(UIObject& target, long row) {
    if (row > 0) {
        Binding* tb = form_.binding(target);
        if (!tb) return fail("the object " + target.name() + " has no rows");
        UIObject* frame = form_.frameOf(target);
        // Turns the shown row into a row of the table: with topRow 11, a click on the third shown
        // row means 11 + 3 - 1 = 13. Outside a frame the first row is 1.
        long wanted = (frame ? frame->topRow : 1) + row - 1;
        if (!form_.rowShown(target, row)) return fail("row " + std::to_string(row) + " is not shown");
        // Leave the focused object first, then make the row current, then focus it.
        if (focus_ && focus_ != &target) {
            commitField(focus_);
            Binding* ob = form_.binding(*focus_);
            if (ob && ob != tb) HOST_TRY(form_.rows().leaveRow(*ob));
        }
        // The row changes before the focus does, so the arrival that setFocus delivers happens at
        // the clicked row.
        HOST_TRY(form_.rows().moveRow(target, wanted));
    }
    return setFocus(&target);
}

Result<> InputRouter::click(UIObject& o, long row) {
    if (!form_.isOpen()) return fail("the form is closed");
    if (form_.mode == FormMode::Design) {
        if (DesignSession* d = designOf(form_)) d->click(o, false);
        return {};
    }
    UIObject* target = focusTargetOf(o);
    if (!target) return {};  // a click on a text or a box does nothing
    // If the focus cannot move, as when the text typed elsewhere does not convert, the click ends
    // here and no button is pushed.
    HOST_TRY(focusRow(*target, row));
    if (target->kind() == ObjectKind::Button) {
        pushButton(*target);
    } else if (target->kind() == ObjectKind::CheckBox) {
        form_.setValue(*target, Value(!isTrue(target->unboundValue))).discard();
    } else if (o.kind() == ObjectKind::List && o.parent() && o.parent()->kind() == ObjectKind::DropDown &&
               focus_ == o.parent()) {
        // The drop-down button: the field has the focus, its list opens.
        showList(*focus_);
    }
    return {};
}

void InputRouter::showList(UIObject& dropDown) {
    if (form_.runtime() && form_.runtime()->hasDesktop()) form_.runtime()->desktop().showList(form_, dropDown);
}

// The first step is a full click, so a double click on a button also pushes it. Its handler may
// close the form, hence the test before the second event.
Result<> InputRouter::doubleClick(UIObject& o, long row) {
    HOST_TRY(click(o, row));
    if (!form_.isOpen()) return {};
    UIObject* target = focusTargetOf(o);
    if (target && form_.mode == FormMode::Run) dispatchMouse(*target, EventKind::MouseDouble);
    return {};
}

Result<> InputRouter::rightClick(UIObject& o, long row) {
    if (!form_.isOpen()) return fail("the form is closed");
    if (form_.mode == FormMode::Design) return {};
    UIObject* target = focusTargetOf(o);
    if (!target) return {};
    // Only fields take the focus on a right click; a button gets the event while the focus stays
    // where it was.
    if (target->isFieldLike()) HOST_TRY(focusRow(*target, row));
    dispatchMouse(*target, EventKind::MouseRightDown);
    return {};
}

Result<> InputRouter::pick(UIObject& o, const std::string& itemText) {
    UIObject* dd = o.dropDownField();
    if (!dd) return fail("the object " + o.name() + " is not a drop-down field");
    UIObject* h = dd->itemsHolder();
    // The item is found by its exact text, and of two equal items the first is taken.
    auto it = std::find(h->items.begin(), h->items.end(), itemText);
    if (it == h->items.end()) return fail("the list of " + dd->name() + " has no item \"" + itemText + "\"");
    if (form_.mode == FormMode::Design) return {};
    // The focus moves before anything is changed, so a refused move leaves the selection and the
    // value as they were.
    HOST_TRY(setFocus(dd));
    // The selection counts from 1: the third item, at index 2, is stored as 3.
    h->selection = static_cast<long>(it - h->items.begin()) + 1;
    dd->unboundValue = Value(itemText);
    dd->caret = Size(itemText);
    form_.deliverNewValue(*dd, ValueReason::EditValue);
    return {};
}

void InputRouter::scroll(UIObject& frameObj, long rows) {
    UIObject* frame = frameObj.kind() == ObjectKind::TableFrame ? &frameObj : form_.frameOf(frameObj);
    if (!frame) return;
    Binding* b = form_.binding(*frame);
    if (!b) return;
    long shown = form_.rowsShown(*frame);
    // The last top row that still fills the frame: 25 rows with 10 shown give 16. A table shorter
    // than the frame gives 1, which keeps clamp's upper limit from falling below its lower one.
    long maxTop = std::max<long>(1, b->rowCount() - shown + 1);
    frame->topRow = std::clamp<long>(frame->topRow + rows, 1, maxTop);
}

// Needs a focus, which defaultPhysical has tested. False hands the key on to the switch there, so
// Home and End can still move the caret.
bool InputRouter::navigationKey(const KeyPress& k) {
    int vk = k.vk;
    if ((vk == VK_F10 && k.shift && !k.ctrl && !k.alt) || (vk == VK_APPS && !k.ctrl && !k.alt)) {
        // The same right-button event a click on the focused object gives, at the current row.
        // (A form closed meanwhile is freed only after this input, so resetting is safe.)
        menuAnchor_ = focus_;
        dispatchMouse(*focus_, EventKind::MouseRightDown);
        menuAnchor_ = nullptr;
        return true;
    }
    if ((vk != VK_HOME && vk != VK_END) || k.alt || k.shift) return false;
    Binding* b = form_.binding(*focus_);
    if (!b) return false;
    // Ctrl goes to the first or last record in either mode; without it, the object has to be in a
    // frame whose table is not in edit mode.
    bool toRecord = k.ctrl || (form_.frameOf(*focus_) && !b->editMode());
    if (!toRecord) return false;  // the caret's keys
    // The key counts as taken even when the table is empty or the row cannot be moved, so it does
    // not fall through to the caret.
    if (b->rowCount() > 0) (void)form_.rows().moveRow(*focus_, vk == VK_HOME ? 1 : b->rowCount());
    return true;
}

}  // namespace host::ui
