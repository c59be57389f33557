// A form's binding to one table: moving and counting its rows, the new row
// of edit mode, and reading and changing the current row's field values.
#include "host/ui/binding.h"

namespace host::ui {

using data::Record;

Binding::Binding(std::string hostName, std::filesystem::path file, std::unique_ptr<data::TableAccess> table)
    : hostName_(std::move(hostName)), file_(std::move(file)), cursor_(std::move(table)) {
    stamp_ = cursor_->changeStamp();
    identity_ = data::FileIdentity::of(file_);
    if (cursor_->nRecords() > 0) cursor_->home();
}

long Binding::rowCount() const { return cursor_->nRecords() + (newRow_ ? 1 : 0); }

long Binding::currentRow() const {
    if (newRow_) return *newRow_ + 1;
    return cursor_->recNo();
}

void Binding::startNewRow(long after) {
    newRow_ = after;
    edit_.startNew(structure());
}

void Binding::dropNewRow() {
    newRow_.reset();
    edit_.clear();
}

void Binding::beginEdit() {
    editMode_ = true;
    markRead();
    ensureEmptyViewRow();
}

void Binding::ensureEmptyViewRow() {
    if (editMode_ && !newRow_ && cursor_->nRecords() == 0) startNewRow(0);
}

Result<> Binding::endEdit() {
    HOST_TRY(post());
    if (newRow_) dropNewRow();
    editMode_ = false;
    return {};
}

std::optional<Value> Binding::fieldValue(const std::string& field) const { return edit_.field(*cursor_, field); }

Result<std::vector<Record>> Binding::rows(long fromRow, long count) const {
    std::vector<Record> out;
    if (count <= 0 || fromRow < 1) return out;
    long cur = currentRow();
    if (!newRow_) {
        auto read = cursor_->records(fromRow, count);
        if (!read && cursor_->readsOverConnection()) {
            // A server gone while the view scrolls: the rows shown stay
            // shown, and the reason is said once.
            if (!readFailureSaid_) readFailure_ = read.reason();
            readFailureSaid_ = true;
            return shown_;
        }
        HOST_TRY(read);
        readFailureSaid_ = false;
        out = std::move(read).value();
        if (cursor_->readsOverConnection()) shown_ = out;
        if (edit_.dirty() && cur >= fromRow && cur < fromRow + static_cast<long>(out.size()))
            out[cur - fromRow] = edit_.values();
        return out;
    }
    // Records before the new row keep their numbers; those after it move down one.
    long before = *newRow_;
    for (long row = fromRow; row < fromRow + count && row <= rowCount(); ++row) {
        if (row == before + 1) {
            out.push_back(edit_.values());
        } else {
            long rec = row <= before ? row : row - 1;
            auto one = cursor_->records(rec, 1);
            HOST_TRY(one);
            if (one->empty()) break;
            out.push_back(one->front());
        }
    }
    return out;
}

std::optional<std::string> Binding::unreadableReason(const std::string& field) const {
    auto idx = structure().fieldIndex(field);
    if (!idx || newRow_) return std::nullopt;
    return cursor_->unreadableReason(*idx);
}

std::optional<std::string> Binding::takeReadFailure() {
    auto why = std::move(readFailure_);
    readFailure_.reset();
    return why;
}

Result<> Binding::setFieldValue(const std::string& field, const Value& v) {
    if (!structure().fieldIndex(field)) return fail("the table " + hostName_ + " has no field " + field);
    if (!editMode_) return fail("not in edit mode");
    return edit_.setField(*cursor_, field, v);
}

Result<> Binding::post() {
    // An untouched new row is never written.
    if (!edit_.dirty()) return {};
    // A new row goes in after the record it follows; a keyed table puts it
    // in key order. It only ever follows no record when the view is empty.
    if (newRow_ && *newRow_ > 0) cursor_->moveToRecNo(*newRow_);
    HOST_TRY(edit_.post(*cursor_));
    newRow_.reset();
    stamp_ = cursor_->changeStamp();
    return {};
}

void Binding::markRead() { edit_.markRead(*cursor_); }

Result<> Binding::postOver(bool deleted) {
    if (!edit_.dirty() || newRow_) return post();
    // Deleted meanwhile: the record goes in anew.
    HOST_TRY(deleted ? edit_.postAnew(*cursor_) : edit_.postOver(*cursor_));
    stamp_ = cursor_->changeStamp();
    return {};
}

void Binding::undo() { edit_.undo(); }

Result<> Binding::moveToRow(long row) {
    if (row < 1 || row > rowCount()) return fail("no such row");
    if (row == currentRow()) return {};
    HOST_TRY(post());
    edit_.forgetRead();  // another record
    if (newRow_) {
        // Leaving an untouched new row drops it; rows after it move up one.
        long before = *newRow_;
        dropNewRow();
        if (row > before + 1) --row;
    }
    if (row >= 1 && row <= cursor_->nRecords()) cursor_->moveToRecNo(row);
    ensureEmptyViewRow();
    return {};
}

Result<> Binding::insertRowAfter() {
    if (!editMode_) return fail("not in edit mode");
    HOST_TRY(post());
    // An untouched new row is replaced by the one after it.
    long after = newRow_ ? *newRow_ : currentRow();
    startNewRow(after);
    return {};
}

Result<> Binding::deleteRow() {
    if (!editMode_) return fail("not in edit mode");
    if (newRow_) {
        long before = *newRow_;
        dropNewRow();
        if (cursor_->nRecords() > 0) cursor_->moveToRecNo(std::min(before + 1, cursor_->nRecords()));
        ensureEmptyViewRow();
        return {};
    }
    if (cursor_->recNo() == 0) return fail("there is no record to delete");
    edit_.clear();
    Result<> r = cursor_->deleteRecord();
    stamp_ = cursor_->changeStamp();
    ensureEmptyViewRow();
    return r;
}

Result<> Binding::setFilter(const std::vector<Value>& values) {
    // A row that cannot be posted keeps the view as it is.
    HOST_TRY(post());
    dropNewRow();
    Result<> r = cursor_->setFilter(values);
    ensureEmptyViewRow();
    return r;
}

Result<long> Binding::findRecNo(const std::string& field, const Value& v) const {
    auto probe = cursor_->reopen();
    HOST_TRY(probe);
    auto found = (*probe)->locate(field, v);
    HOST_TRY(found);
    if (!*found) return 0L;
    return (*probe)->recNo();
}

void Binding::refreshIfChanged() {
    unsigned long now = cursor_->changeStamp();
    if (now == stamp_) return;
    stamp_ = now;
    if (newRow_ && *newRow_ > cursor_->nRecords()) newRow_ = cursor_->nRecords();
    if (!newRow_ && cursor_->recNo() == 0 && cursor_->nRecords() > 0) cursor_->home();
    ensureEmptyViewRow();
}

}  // namespace host::ui
