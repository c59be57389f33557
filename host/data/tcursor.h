// The host's TCursor, as scripts use it: a handle on a table of any kind
// (table_access.h) with an edit buffer for one record. Outside edit mode
// fields can only be read. Every operation gives a Result:
// a move that finds no record fails as one that could not post does, each
// with its reason.
//
// In edit mode a record's fields are read once, when the first of them is
// read or set, and its post writes only while the record is still stored
// so (TableAccess::updateRecordAsRead): a post over a record another program
// changed or deleted since fails of kind ChangedByOther or DeletedByOther,
// drops the change, and the cursor then reads the record as it is now, so
// a script may compute its change again and retry.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/result.h"
#include "host/data/edit_buffer.h"
#include "host/data/table_access.h"

namespace host::data {

class TCursor {
public:
    TCursor() = default;
    // Destroying posts a pending record first (see close).
    ~TCursor();
    TCursor(TCursor&&) noexcept;
    TCursor& operator=(TCursor&&) noexcept;

    Result<> open(const std::filesystem::path& tableFile);
    // Opens on the same table, filter and current record as another cursor
    // (a form's table frame lends its cursor this way).
    Result<> attach(const TableAccess& other);
    // Posts a pending record, then lets go of the table. A record that
    // cannot be written is dropped: the failure says why.
    Result<> close();
    bool isOpen() const { return cursor_ != nullptr; }

    TableAccess& cursor() { return *cursor_; }
    const TableAccess& cursor() const { return *cursor_; }

    long nRecords() const;
    long recNo() const;
    // Moves post the pending record first; a post that fails keeps the
    // cursor where it is.
    Result<> home();
    Result<> end();
    Result<> next();
    Result<> moveToRecNo(long n);
    Result<> locate(const std::string& field, const Value& v);
    Result<> locatePattern(const std::string& field, const std::string& pattern);

    // Visits every record from the first on (SCAN); the visitor may read and,
    // in edit mode, write fields; it gives false to stop the visit.
    void scan(const std::function<bool(TCursor&)>& visit);

    Result<> edit();     // edit mode on
    Result<> endEdit();  // posts a pending record, edit mode off
    bool inEdit() const { return editing_; }
    // Starts a new blank record after the current one (edit mode only); it is
    // written by the next post (endEdit, a move, or another insert).
    Result<> insertAfterRecord();
    Result<> deleteRecord();  // edit mode only
    Result<> post();          // writes the pending record, if any

    std::optional<Value> field(std::string_view name) const;  // nullopt: no such field
    Value fieldAt(int index);  // by its index in the structure (a valid one)
    Result<> setField(const std::string& name, const Value& v);  // edit mode only

private:
    Result<> opened() const;
    Result<> postFirst();
    Result<> moved(bool found, const char* none);
    // The index of a field by name, from the names asked for before (a scan
    // asks for the same few on every record), else from the structure.
    std::optional<int> indexOf(std::string_view name) const;
    static constexpr std::size_t kNamesKept = 16;

    std::unique_ptr<TableAccess> cursor_;
    bool editing_ = false;
    EditBuffer edit_;
    int scanning_ = 0;             // nesting of scan()
    bool deletedInVisit_ = false;  // the visitor deleted the record it was given
    bool deletedHadSuccessor_ = false;
    mutable std::vector<std::pair<std::string, int>> names_;  // names asked for, with their index
};

}  // namespace host::data
