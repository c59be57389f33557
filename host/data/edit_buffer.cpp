// The edit buffer of one record over a cursor: the fields it changed before a
// post, or a new record, so forms and TCursor share the rules of an edit.
#include "host/data/edit_buffer.h"

namespace host::data {

std::optional<Value> EditBuffer::field(const TableAccess& c, const std::string& name) const {
    auto idx = c.structure().fieldIndex(name);
    if (!idx) return std::nullopt;
    if (pending()) return values_[*idx];
    return c.fieldValue(*idx);
}

Result<> EditBuffer::setField(const TableAccess& c, const std::string& name, const Value& v) {
    const Structure& s = c.structure();
    auto idx = s.fieldIndex(name);
    if (!idx) return fail("the table has no field " + name);
    if (auto why = c.readOnlyReason(*idx)) return fail(*why);
    if (!isNew_)
        if (auto why = c.unreadableReason(*idx)) return fail(*why + "; it may only be read");
    const FieldDef& def = s.fields[*idx];
    auto coerced = coerceTo(def, v);
    if (!coerced) return fail("the value \"" + plainText(v) + "\" does not fit the field " + def.name);
    HOST_TRY(checkFits(def, *coerced));
    if (!pending()) {
        // The change starts from the record as the reader saw it (what
        // another program did since is for the post to find); after this
        // program's own writes, from the record as it is now.
        if (readTaken_ && c.changeStamp() == readStamp_) {
            values_ = readAs_;
        } else {
            // The record as it is now is what the change starts from and
            // what its post is checked against.
            auto read = c.readRecord();
            HOST_TRY(read);
            if (!*read) return fail("there is no record to change");
            readAs_ = **read;
            readStamp_ = c.changeStamp();
            values_ = std::move(**read);
        }
        readTaken_ = true;
    }
    values_[*idx] = std::move(*coerced);
    dirty_ = true;
    return {};
}

void EditBuffer::markRead(const TableAccess& c) {
    if (pending()) return;
    // A record that can't be read is not noted: the change reads it again, and says why.
    auto rec = c.readRecord();
    if (!rec || !*rec) return;
    readAs_ = std::move(**rec);
    readStamp_ = c.changeStamp();
    readTaken_ = true;
}

void EditBuffer::startNew(const Structure& s) {
    readTaken_ = false;
    values_ = Record(s.fields.size());
    isNew_ = true;
    dirty_ = false;
}

Value EditBuffer::readField(const TableAccess& c, int index) {
    if (pending()) return values_[static_cast<std::size_t>(index)];
    if (!readTaken_ || c.changeStamp() != readStamp_) {
        readTaken_ = false;
        markRead(c);
    }
    if (readTaken_ && static_cast<std::size_t>(index) < readAs_.size()) return readAs_[static_cast<std::size_t>(index)];
    return c.fieldValue(index);
}

Result<> EditBuffer::write(TableAccess& c, bool checked) {
    if (isNew_) {
        HOST_TRY(c.insertRecord(values_));
        isNew_ = dirty_ = false;
    } else if (dirty_) {
        // This program's own handles wrote the table since the change began
        // (its change stamp moved): their change is not another program's.
        const bool check = checked && readTaken_ && c.changeStamp() == readStamp_;
        HOST_TRY(check ? c.updateRecordAsRead(readAs_, values_) : c.updateRecord(values_));
        dirty_ = false;
    }
    readTaken_ = false;
    return {};
}

Result<> EditBuffer::post(TableAccess& c) { return write(c, true); }

Result<> EditBuffer::postOver(TableAccess& c) { return write(c, false); }

Result<> EditBuffer::postAnew(TableAccess& c) {
    HOST_TRY(c.insertRecord(values_));
    isNew_ = dirty_ = false;
    readTaken_ = false;
    return {};
}

void EditBuffer::undo() {
    readTaken_ = false;
    // The old size carries the field count over, as no structure is passed in here.
    if (isNew_) values_ = Record(values_.size());
    dirty_ = false;
}

void EditBuffer::clear() {
    isNew_ = dirty_ = readTaken_ = false;
    values_.clear();
    readAs_.clear();
}

}  // namespace host::data
