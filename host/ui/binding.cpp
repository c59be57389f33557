#include "host/ui/binding.h"

namespace host::ui {

using data::Record;
using data::WriteResult;

Binding::Binding(std::string hostName, std::filesystem::path file, std::unique_ptr<data::TableAccess> table)
    : hostName_(std::move(hostName)), file_(std::move(file)), cursor_(std::move(table)) {
    stamp_ = cursor_->changeStamp();
    identity_ = data::FileIdentity::of(file_);
    if (cursor_->nRecords() > 0) cursor_->home();
}

Record Binding::blankRecord() const { return Record(structure().fields.size()); }

long Binding::rowCount() const { return cursor_->nRecords() + (newRow_ ? 1 : 0); }

long Binding::currentRow() const {
    if (newRow_) return *newRow_ + 1;
    return cursor_->recNo();
}

void Binding::beginEdit() {
    editMode_ = true;
    markRead();
    ensureEmptyViewRow();
}

void Binding::ensureEmptyViewRow() {
    if (editMode_ && !newRow_ && cursor_->nRecords() == 0) {
        newRow_ = 0;
        buffer_ = blankRecord();
        dirty_ = false;
    }
}

WriteResult Binding::endEdit() {
    WriteResult r = post();
    if (!r) return r;
    if (newRow_) {
        newRow_.reset();
        dirty_ = false;
    }
    editMode_ = false;
    return r;
}

std::optional<Value> Binding::fieldValue(const std::string& field) const {
    auto idx = structure().fieldIndex(field);
    if (!idx) return std::nullopt;
    if (newRow_ || dirty_) return buffer_[*idx];
    auto rec = cursor_->record();
    if (!rec) return Value();
    return (*rec)[*idx];
}

std::vector<Record> Binding::rows(long fromRow, long count) const {
    std::vector<Record> out;
    if (count <= 0 || fromRow < 1) return out;
    long cur = currentRow();
    if (!newRow_) {
        out = cursor_->records(fromRow, count);
        if (dirty_ && cur >= fromRow && cur < fromRow + static_cast<long>(out.size())) out[cur - fromRow] = buffer_;
        return out;
    }
    // Records before the new row keep their numbers; those after it move down one.
    long before = *newRow_;
    for (long row = fromRow; row < fromRow + count && row <= rowCount(); ++row) {
        if (row == before + 1) {
            out.push_back(buffer_);
        } else {
            long rec = row <= before ? row : row - 1;
            auto one = cursor_->records(rec, 1);
            if (one.empty()) break;
            out.push_back(one.front());
        }
    }
    return out;
}

bool Binding::setFieldValue(const std::string& field, const Value& v, std::string* reason) {
    auto idx = structure().fieldIndex(field);
    if (!idx) {
        if (reason) *reason = "the table " + hostName_ + " has no field " + field;
        return false;
    }
    if (!editMode_) {
        if (reason) *reason = "not in edit mode";
        return false;
    }
    if (auto why = cursor_->readOnlyReason(*idx)) {
        if (reason) *reason = *why;
        return false;
    }
    const auto& def = structure().fields[*idx];
    auto coerced = data::coerceTo(def, v);
    if (!coerced) {
        if (reason) *reason = "the value does not fit the field " + def.name;
        return false;
    }
    if (auto why = data::checkFits(def, *coerced)) {
        if (reason) *reason = *why;
        return false;
    }
    if (!newRow_ && !dirty_) {
        // The change starts from the record as the user saw it (what another
        // program did since is for the post to find); after this program's
        // own writes, from the record as it is now.
        std::optional<data::Record> rec;
        if (readTaken_ && cursor_->changeStamp() == readStamp_) rec = readAs_;
        else rec = cursor_->record();
        if (!rec) {
            if (reason) *reason = "there is no record to change";
            return false;
        }
        buffer_ = *rec;
        if (!readTaken_) {
            readAs_ = *rec;
            readStamp_ = cursor_->changeStamp();
        }
        readTaken_ = true;
    }
    buffer_[*idx] = *coerced;
    dirty_ = true;
    return true;
}

WriteResult Binding::post() {
    if (!dirty_) return {};
    WriteResult r;
    if (newRow_) {
        // A new row goes in after the record it follows; a keyed table puts it
        // in key order. It only ever follows no record when the view is empty.
        if (*newRow_ > 0) cursor_->moveToRecNo(*newRow_);
        r = data::toWriteResult(cursor_->insertRecord(buffer_));
        if (!r) {
            return r;
        }
        newRow_.reset();
    } else {
        r = data::toWriteResult(cursor_->updateRecord(buffer_));
        if (!r) return r;
    }
    dirty_ = false;
    readTaken_ = false;
    stamp_ = cursor_->changeStamp();
    return r;
}

void Binding::markRead() {
    if (dirty_ || newRow_) return;
    auto rec = cursor_->record();
    if (!rec) return;
    readAs_ = *rec;
    readStamp_ = cursor_->changeStamp();
    readTaken_ = true;
}

Result<> Binding::checkReadAs() {
    if (!dirty_ || newRow_) return {};
    auto r = data::checkUnchanged(*cursor_, readAs_);
    // This program's own handles wrote the table since: their change is not
    // another program's.
    if (!r && r.kind() != FailureKind::Busy && cursor_->changeStamp() != readStamp_) return {};
    return r;
}

WriteResult Binding::postOver(bool deleted) {
    if (!dirty_ || newRow_ || !deleted) return post();
    // Deleted meanwhile: the record goes in anew.
    WriteResult r = data::toWriteResult(cursor_->insertRecord(buffer_));
    if (!r) return r;
    dirty_ = false;
    readTaken_ = false;
    stamp_ = cursor_->changeStamp();
    return r;
}

void Binding::undo() {
    readTaken_ = false;
    if (newRow_) {
        buffer_ = blankRecord();
    }
    dirty_ = false;
}

WriteResult Binding::moveToRow(long row) {
    if (row < 1 || row > rowCount()) return WriteResult::failure("no such row");
    if (row == currentRow()) return {};
    WriteResult r = post();
    if (!r) return r;
    readTaken_ = false;  // another record
    if (newRow_) {
        // Leaving an untouched new row drops it; rows after it move up one.
        long before = *newRow_;
        newRow_.reset();
        dirty_ = false;
        if (row > before + 1) --row;
    }
    if (row >= 1 && row <= cursor_->nRecords()) cursor_->moveToRecNo(row);
    ensureEmptyViewRow();
    return {};
}

WriteResult Binding::insertRowAfter() {
    readTaken_ = false;  // another record, or none
    if (!editMode_) return WriteResult::failure("not in edit mode");
    WriteResult r = post();
    if (!r) return r;
    long after = currentRow();
    if (newRow_) {
        // An untouched new row is replaced by the one after it.
        after = *newRow_;
        newRow_.reset();
    }
    newRow_ = after;
    buffer_ = blankRecord();
    dirty_ = false;
    return {};
}

WriteResult Binding::deleteRow() {
    readTaken_ = false;  // another record, or none
    if (!editMode_) return WriteResult::failure("not in edit mode");
    if (newRow_) {
        long before = *newRow_;
        newRow_.reset();
        dirty_ = false;
        if (cursor_->nRecords() > 0) cursor_->moveToRecNo(std::min(before + 1, cursor_->nRecords()));
        ensureEmptyViewRow();
        return {};
    }
    if (cursor_->recNo() == 0) return WriteResult::failure("there is no record to delete");
    dirty_ = false;
    WriteResult r = data::toWriteResult(cursor_->deleteRecord());
    stamp_ = cursor_->changeStamp();
    ensureEmptyViewRow();
    return r;
}

bool Binding::setFilter(const std::vector<Value>& values, std::string* reason) {
    readTaken_ = false;  // another record, or none
    if (dirty_) post();
    newRow_.reset();
    dirty_ = false;
    auto ok = cursor_->setFilter(values);
    if (!ok && reason) *reason = ok.reason();
    ensureEmptyViewRow();
    return ok.ok();
}

long Binding::findRecNo(const std::string& field, const Value& v) const {
    auto probe = cursor_->reopen();
    if (!probe) return 0;
    if (!(*probe)->locate(field, v)) return 0;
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
