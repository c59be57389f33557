// A form's rows: leaving and posting them, the table actions, moving,
// locating, deleting and filtering records.
#include "host/ui/form.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace {
const char* const kKeyViolationTitle = "Key Violation";
const char* const kKeyViolationText = "A record with the same key already exists.";
}  // namespace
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
        else if (runtime_->isKnownUnwritable(b.file()))
            runtime_->reportFailure("post " + b.hostName() + ": " + r.reason);  // the user knows the cause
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

}  // namespace host::ui
