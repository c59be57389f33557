// The host's TCursor, as scripts use it: a handle on a table of any kind
// (table_access.h) with an edit buffer for one record.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/data/table_access.h"

namespace host::data {

// The host's TCursor: a cursor with an edit buffer, as scripts use it.
// Outside edit mode fields can only be read.
class TCursor {
public:
    TCursor() = default;
    // Closing (and destroying) posts a pending record first.
    ~TCursor();
    TCursor(TCursor&&) noexcept;
    TCursor& operator=(TCursor&&) noexcept;

    bool open(const std::filesystem::path& tableFile, std::string* reason);
    // Opens on the same table, filter and current record as another cursor
    // (a form's table frame lends its cursor this way).
    bool attach(const TableAccess& other, std::string* reason);
    void close();
    bool isOpen() const { return cursor_ != nullptr; }

    TableAccess& cursor() { return *cursor_; }
    const TableAccess& cursor() const { return *cursor_; }

    long nRecords() const;
    long recNo() const;
    bool home();
    bool end();
    bool next();
    bool moveToRecNo(long n);
    bool locate(const std::string& field, const Value& v);
    bool locatePattern(const std::string& field, const std::string& pattern);

    // Visits every record from the first on (SCAN); the visitor may read and,
    // in edit mode, write fields; it gives false to stop the visit.
    void scan(const std::function<bool(TCursor&)>& visit);

    bool edit();               // edit mode on
    WriteResult endEdit();     // posts a pending record, edit mode off
    bool inEdit() const { return editing_; }
    // Starts a new blank record after the current one (edit mode only); it is
    // written by the next post (endEdit, a move, or another insert).
    bool insertAfterRecord();
    WriteResult deleteRecord();  // edit mode only
    WriteResult post();          // writes the pending record, if any

    std::optional<Value> field(const std::string& name) const;    // nullopt: no such field
    bool setField(const std::string& name, const Value& v, std::string* reason);  // edit mode only

    const std::string& lastError() const { return lastError_; }

private:
    std::unique_ptr<TableAccess> cursor_;
    bool editing_ = false;
    bool pendingNew_ = false;
    bool dirty_ = false;
    Record buffer_;
    std::string lastError_;
    int scanning_ = 0;               // nesting of scan()
    bool deletedInVisit_ = false;    // the visitor deleted the record it was given
    bool deletedHadSuccessor_ = false;

    bool fail(std::string why);
    bool postFirst();
};

}  // namespace host::data
