// The record being edited over a cursor: the current record's unposted
// values, or a new record that is not in the table yet. A form's binding and
// a TCursor both edit through one, so the rules of an edit are written once.
#pragma once

#include <optional>
#include <string>

#include "host/core/result.h"
#include "host/data/table_access.h"

namespace host::data {

class EditBuffer {
public:
    // Values differ from the stored record, or a new record is being made.
    bool pending() const { return isNew_ || dirty_; }
    bool isNew() const { return isNew_; }
    bool dirty() const { return dirty_; }
    // The values while pending, in structure order.
    const Record& values() const { return values_; }
    // The record as it was read when its change began (not for a new one),
    // and the table's change stamp then.
    const Record& readAs() const { return readAs_; }
    unsigned long readStamp() const { return readStamp_; }
    // Notes the current record as the reader sees it now, before a change
    // begins; the change starts from it while the table's change stamp stays.
    // Nothing happens while a change is pending.
    void markRead(const TableAccess& c);
    // Forgets the noted record (the cursor went to another one, or none).
    void forgetRead() { readTaken_ = false; }

    // A field's value as it is edited: the buffer's while pending, else the
    // cursor's current record (blank when there is none); nullopt when the
    // table has no such field.
    std::optional<Value> field(const TableAccess& c, const std::string& name) const;

    // Sets a field, brought into the field's kind; fails (nothing changed)
    // for an unknown field, one the table only lets be read (a value of the
    // record that could not be read among them), a value that does not fit,
    // or no record to change.
    Result<> setField(const TableAccess& c, const std::string& name, const Value& v);

    // Starts a new, untouched record of blank values.
    void startNew(const Structure& s);
    // Writes what is pending: a new record is inserted where the cursor
    // stands, changed values update its current record while it is still
    // stored as read (a failure of kind ChangedByOther or DeletedByOther
    // otherwise, see TableAccess::updateRecordAsRead); after a write of
    // this program's own to the table since the read, over what it holds.
    // On success nothing is pending any more; a failure keeps the edit.
    Result<> post(TableAccess& c);
    // The same, writing changed values over whatever the record holds now.
    Result<> postOver(TableAccess& c);
    // Writes the changed values as a new record (the one they were read from
    // is gone); on success nothing is pending any more.
    Result<> postAnew(TableAccess& c);
    // Drops the changes: a new record stays new with blank values.
    void undo();
    // Drops everything pending, a new record included.
    void clear();
    // The value of field `index` as this edit reads it: the buffer's while
    // pending, else the current record noted as read (noted now when it is
    // not yet, or this program wrote the table since), so that what a
    // change is computed from is what its post is checked against.
    Value readField(const TableAccess& c, int index);

private:
    Result<> write(TableAccess& c, bool checked);
    Record values_;
    Record readAs_;
    unsigned long readStamp_ = 0;
    bool readTaken_ = false;  // readAs_ belongs to the current record
    bool isNew_ = false;
    bool dirty_ = false;
};

}  // namespace host::data
