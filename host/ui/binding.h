// The data of one table of a form's data model: a cursor on the table, the
// form's edit mode for it, and the current row's unposted changes. Table
// frames and bound fields on that table all show this one binding.
//
// Rows are the records the cursor sees plus, in edit mode, at most one new
// row that is not yet in the table (it is always the current row). A new row
// that was never typed into is never written; it goes away when it is left.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/data/edit_buffer.h"
#include "host/data/record_check.h"
#include "host/data/table_access.h"

namespace host::ui {

class Binding {
public:
    Binding(std::string hostName, std::filesystem::path file, std::unique_ptr<data::TableAccess> table);

    const std::string& hostName() const { return hostName_; }
    const std::filesystem::path& file() const { return file_; }
    const data::Structure& structure() const { return cursor_->structure(); }
    data::TableAccess& cursor() { return *cursor_; }
    const data::TableAccess& cursor() const { return *cursor_; }

    long rowCount() const;    // records seen, and the new row
    long currentRow() const;  // 1-based; 0 when there are no rows
    bool onNewRow() const { return newRow_.has_value(); }
    bool dirty() const { return edit_.dirty(); }

    bool editMode() const { return editMode_; }
    void beginEdit();           // edit mode on; an empty view gets its new row
    Result<> endEdit();  // posts, then edit mode off

    // The current row's value of a field; nullopt when the table has no such field.
    std::optional<Value> fieldValue(const std::string& field) const;
    // Values of the rows from `fromRow` on (for views), each in structure
    // order, or why the table can't be read.
    Result<std::vector<data::Record>> rows(long fromRow, long count) const;

    // Why the current row's value of a field could not be read (it shows
    // blank and may only be read); nullopt when it reads, and on a new row.
    std::optional<std::string> unreadableReason(const std::string& field) const;

    // Changes a field of the current row (edit mode only).
    Result<> setFieldValue(const std::string& field, const Value& v);

    // Writes the current row's changes, if any, while the record is still
    // stored as it was read when the change began: a failure of kind
    // ChangedByOther or DeletedByOther, writing nothing, when another
    // program changed or deleted it since (the check and the write are one
    // step, table_access.h). Writes of this program's own handles to the
    // table never count as such.
    Result<> post();
    // Notes the current record as the user sees it now, before a change
    // begins (the field the user types into was entered); the change is
    // later checked against it. Nothing happens while the row is changed.
    void markRead();
    // Writes the current row over the other program's change (a deleted
    // record is written anew).
    Result<> postOver(bool deleted);
    // Whether the table file is still the one the binding opened.
    bool fileReplaced() const { return !identity_.stillAt(file_); }
    // Drops the current row's unposted changes.
    void undo();

    // Moves to a row, posting first; a failed post keeps the row and gives
    // its result. Leaving an untouched new row drops it.
    Result<> moveToRow(long row);
    // Adds a new row after the current one and makes it current (edit mode).
    Result<> insertRowAfter();
    // Deletes the current row (edit mode only).
    Result<> deleteRow();
    // Shows only the records whose leading key fields equal the values. A
    // pending row is posted first; one that cannot be posted keeps the view
    // as it is and gives the post's failure.
    Result<> setFilter(const std::vector<Value>& values);

    // The row that shows a record (the new row comes before the records after it).
    long rowOfRecNo(long recNo) const { return newRow_ && recNo > *newRow_ ? recNo + 1 : recNo; }
    // The first record, from record 1 on, whose field equals the value; 0 for
    // none; or why the table can't be read.
    Result<long> findRecNo(const std::string& field, const Value& v) const;

    // Re-reads when another handle changed the table.
    void refreshIfChanged();

    // Why the rows could not be read since the last call (a server's
    // connection lost while scrolling: the rows shown before stay shown);
    // nullopt when they could, or when that was said already.
    std::optional<std::string> takeReadFailure();
    bool readsOverConnection() const { return cursor_->readsOverConnection(); }

private:
    void ensureEmptyViewRow();
    void startNewRow(long after);
    void dropNewRow();

    std::string hostName_;
    std::filesystem::path file_;
    std::unique_ptr<data::TableAccess> cursor_;
    bool editMode_ = false;
    data::EditBuffer edit_;            // the current row's values while dirty or new
    data::FileIdentity identity_;
    std::optional<long> newRow_;       // the new row comes after this many records
    unsigned long stamp_ = 0;
    mutable std::vector<data::Record> shown_;             // the rows read last, kept while reads fail
    mutable std::optional<std::string> readFailure_;  // not said yet
    mutable bool readFailureSaid_ = false;            // said once until the reads work again
};

}  // namespace host::ui
