// A form's rows: leaving and posting them, the table actions, moving,
// locating, deleting and filtering records.
#include "host/ui/row_control.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/data/record_check.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace {
const char* const kKeyViolationTitle = "Key Violation";
const char* const kKeyViolationText = "A record with the same key already exists.";
const char* const kChangedTitle = "Record changed";
const char* const kChangedText = "The record was changed by another program.\nWrite yours over it?";
const char* const kReplacedTitle = "Table replaced";
}  // namespace
// ---------------------------------------------------------------- rows

void RowControl::runCanDepart(Binding& b) {
    // Looks only at the direct children of each frame showing the binding, and fires on record
    // objects that have a canDepart handler.
    for (UIObject* frame : form_.framesOn(b)) {
        for (auto& c : frame->children()) {
            if (c->kind() == ObjectKind::Record && c->hasHandler(EventKind::CanDepart)) {
                Event e(EventKind::CanDepart, c.get());
                form_.fire(*c, e);
            }
        }
    }
}

void RowControl::postRowsOnClose() {
    if (!form_.commitEdit()) form_.input().editor().revert("");  // its message said what it could not take
    form_.input().commitField(form_.focus());
    for (Binding* b : form_.bindings()) {
        runCanDepart(*b);
        if (!postRow(*b, false)) b->undo();
    }
}

Result<> RowControl::leaveRow(Binding& b) {
    // The order matters: typing enters the record first, then canDepart sees it, then the record
    // is posted. Typing that cannot be converted stops the leave before any handler runs.
    HOST_TRY(form_.commitEdit());
    runCanDepart(b);
    return postRow(b, true);
}

Result<> RowControl::postRow(Binding& b, bool report) {
    if (!b.dirty()) return {};
    Result<> r = b.post();
    if (!r && (r.kind() == FailureKind::ChangedByOther || r.kind() == FailureKind::DeletedByOther)) {
        // Another program changed or deleted the record since it was read:
        // the user chooses, nothing is overwritten silently.
        const bool deleted = r.kind() == FailureKind::DeletedByOther;
        std::string answer = form_.runtime() ? form_.runtime()->MsgQuestion(kChangedTitle, kChangedText) : "nein";
        if (answer == "ja") r = b.postOver(deleted);
        else b.undo();
        // Every handle of this program reads the table anew: rows it read
        // before do not show the other program's write.
        data::noteOutsideChange(b.file());
        if (answer != "ja") return {};
    }
    if (r) return {};
    if (form_.runtime() && report) {
        if (b.fileReplaced())
            form_.runtime()->MsgInfo(kReplacedTitle, "The table " + b.hostName() +
                                                  " was deleted or replaced by another program.\n"
                                                  "Your changes stay in the window; copy them from there.");
        else if (r.keyViolation())
            form_.runtime()->MsgInfo(kKeyViolationTitle, kKeyViolationText);
        else if (form_.runtime()->isKnownUnwritable(b.file()))
            form_.runtime()->reportFailure("post " + b.hostName() + ": " + r.reason());  // the user knows the cause
        else
            form_.runtime()->MsgInfo("Error", "The record could not be posted: " + r.reason());
    }
    return r;
}

void RowControl::ensureVisible(Binding& b) {
    long cur = b.currentRow();
    for (UIObject* frame : form_.framesOn(b)) {
        long shown = form_.rowsShown(*frame);
        if (cur > 0 && cur < frame->topRow) frame->topRow = cur;
        // Scrolls just far enough: with 5 rows shown from row 3 and row 12 current, the top
        // becomes 8 and row 12 is the last one visible.
        if (cur >= frame->topRow + shown) frame->topRow = cur - shown + 1;
        // Keeps the frame filled when rows have gone: 12 rows with 5 shown allow a top row of at
        // most 8, and 3 rows allow only 1.
        long maxTop = std::max<long>(1, b.rowCount() - shown + 1);
        frame->topRow = std::clamp<long>(frame->topRow, 1, maxTop);
    }
}

void RowControl::deliverArrive(UIObject& field) {
    Event e(EventKind::Arrive, &field);
    form_.fire(field, e);
}

void RowControl::arriveIfFocused(Binding& b) {
    if (!form_.focus() || form_.binding(*form_.focus()) != &b) return;
    if (form_.focus()->isFieldLike()) form_.input().enterField(*form_.focus());  // another row: its text is selected anew
    if (b.rowCount() > 0) deliverArrive(*form_.focus());
}

Result<> RowControl::moveRow(UIObject& o, long row) {
    Binding* b = form_.binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    if (row < 1 || row > b->rowCount()) return fail("no row " + std::to_string(row));
    // Already being there is success, and the row is not left: no canDepart runs and nothing is
    // posted.
    if (row == b->currentRow()) return {};
    // Leaving comes before moving, so a post that fails ends the move with the row and its changes
    // still current.
    HOST_TRY(leaveRow(*b));
    HOST_TRY(b->moveToRow(row));
    ensureVisible(*b);
    arriveIfFocused(*b);
    return {};
}

Result<> RowControl::action(UIObject& o, DataAction a) {
    if (form_.mode == FormMode::Design) return fail("the form is in design mode");
    Binding* b = form_.binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    // Deleting is exempt: deleteRecord throws the typing away, so text that cannot be converted
    // does not stop the row from being deleted.
    if (a != DataAction::EditDeleteLine) HOST_TRY(form_.commitEdit());
    switch (a) {
        case DataAction::DataBegin:
            if (b->rowCount() == 0) return {};
            // moveRow returns at once for the current row, so scrolling to the top and the arrive
            // event are done here instead.
            if (b->currentRow() == 1) {
                // Already there: the frame still shows its rows from the top.
                for (UIObject* f : form_.framesOn(*b)) f->topRow = 1;
                arriveIfFocused(*b);
                return {};
            }
            return moveRow(o, 1);
        case DataAction::DataEnd:
            if (b->rowCount() == 0) return {};
            return moveRow(o, b->rowCount());
        case DataAction::DataBeginEdit:
            b->beginEdit();
            ensureVisible(*b);
            return {};
        case DataAction::DataEndEdit:
            // A row that cannot be posted keeps the table in edit mode, where the user can still
            // correct it.
            HOST_TRY(leaveRow(*b));
            b->endEdit().discard();
            ensureVisible(*b);
            return {};
        case DataAction::DataPriorRecord:
            if (b->currentRow() <= 1) return fail("at the first record");
            return moveRow(o, b->currentRow() - 1);
        case DataAction::DataNextRecord: {
            long cur = b->currentRow();
            // Past the last row, edit mode opens a new one: on row 12 of 12 the step falls through
            // to the insert below. Without edit mode the same step fails.
            if (cur < b->rowCount()) return moveRow(o, cur + 1);
            if (!b->editMode()) return fail("at the last record");
            if (b->onNewRow() && !b->dirty()) return {};  // stays on the untouched new row
            [[fallthrough]];
        }
        case DataAction::EditInsertLine: {
            if (!b->editMode()) return fail("not in edit mode");
            // The current row must be posted before a new one is opened after it.
            HOST_TRY(leaveRow(*b));
            HOST_TRY(b->insertRowAfter());
            ensureVisible(*b);
            arriveIfFocused(*b);
            return {};
        }
        case DataAction::EditDeleteLine: return deleteRecord(o);
    }
    return fail("unknown data action");
}

Result<> RowControl::moveToRecNo(UIObject& o, long n) {
    Binding* b = form_.binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    if (n < 1 || n > b->cursor().nRecords()) return fail("no record " + std::to_string(n));
    // A record number is a place in the table, while moveRow counts the binding's rows, so it is
    // translated first.
    return moveRow(o, b->rowOfRecNo(n));
}

Result<> RowControl::moveToRecord(UIObject& o, const data::TCursor& tc) {
    // Only the cursor's record number is used; below 1 it stands on no record.
    if (tc.recNo() < 1) return fail("the cursor has no current record");
    return moveToRecNo(o, tc.recNo());
}

Result<> RowControl::locate(UIObject& o, const std::string& field, const Value& v) {
    Binding* b = form_.binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    if (!b->structure().fieldIndex(field)) return fail("the table has no field " + field);
    HOST_TRY(leaveRow(*b));
    auto rec = b->findRecNo(field, v);
    HOST_TRY(rec);
    if (*rec == 0) return fail("no record matches");
    return moveRow(o, b->rowOfRecNo(*rec));
}

Result<> RowControl::deleteRecord(UIObject& o) {
    Binding* b = form_.binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    if (!b->editMode()) return fail("not in edit mode");
    if (form_.input().editor().field() && form_.binding(*form_.input().editor().field()) == b) form_.input().undoTyping();
    HOST_TRY(b->deleteRow());
    ensureVisible(*b);
    arriveIfFocused(*b);
    return {};
}

Result<> RowControl::setFilter(UIObject& o, const std::vector<Value>& values) {
    Binding* b = form_.binding(o);
    if (!b) return fail("the object " + o.name() + " shows no table");
    HOST_TRY(form_.commitEdit());
    HOST_TRY(b->setFilter(values));
    // The old scroll position counted rows of the former selection, so the frames start again at
    // the top.
    for (UIObject* f : form_.framesOn(*b)) f->topRow = 1;
    arriveIfFocused(*b);
    return {};
}

}  // namespace host::ui
