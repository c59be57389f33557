// The host's own SQLite tables behind the table interface: a Cursor for the
// records and a Table for the operations on the whole table, both as they
// are; this class only translates.
#pragma once

#include <optional>

#include "host/data/cursor.h"
#include "host/data/table_access.h"

namespace host::data {

// Hands moving, reading and single-record writes to one Cursor, so position, filter and structure
// live there and no second copy can drift. When there is something to change, empty() and index()
// open a separate Table on the same path, then bring the cursor up to date: home() after emptying,
// a new Cursor after a key change. transaction() runs on the cursor's own connection, so what the
// work writes through this handle falls inside it.
class SqliteTable final : public TableAccess {
public:
    static Result<std::unique_ptr<SqliteTable>> open(const std::filesystem::path& file);

    TableKind kind() const override { return TableKind::Sqlite; }
    const std::filesystem::path& path() const override { return cursor_.path(); }
    const Structure& structure() const override { return cursor_.structure(); }

    Result<> setFilter(const std::vector<Value>& leadingKeyValues) override;
    const std::vector<Value>& filter() const override { return cursor_.filter(); }
    long nRecords() const override { return cursor_.nRecords(); }
    long recNo() const override { return cursor_.recNo(); }
    bool hasRecord() const override { return cursor_.hasRecord(); }
    bool home() override { return cursor_.home(); }
    bool end() override { return cursor_.end(); }
    bool next() override { return cursor_.next(); }
    bool prior() override { return cursor_.prior(); }
    bool moveToRecNo(long n) override { return cursor_.moveToRecNo(n); }
    bool moveTo(const TableAccess& other) override;

    Result<std::optional<Record>> readRecord() const override { return cursor_.readRecord(); }
    Value fieldValue(int field) const override { return cursor_.fieldValue(field); }
    Result<std::vector<Record>> records(long fromRecNo, long count) const override {
        return cursor_.records(fromRecNo, count);
    }

    Result<bool> locate(const std::string& field, const Value& v) override { return cursor_.locate(field, v); }
    Result<bool> locatePattern(const std::string& field, const std::string& pattern) override {
        return cursor_.locatePattern(field, pattern);
    }

    Result<> updateRecord(const Record& r) override { return cursor_.updateRecord(r); }
    Result<> insertRecord(const Record& r) override { return cursor_.insertRecord(r); }
    Result<> deleteRecord() override { return cursor_.deleteRecord(); }

    Result<> empty() override;
    Result<> index(const std::vector<std::string>& keyFields) override;
    // Succeeds without touching the file, so callers can pack a table without asking its kind
    // first.
    Result<> pack() override { return {}; }

    unsigned long changeStamp() const override { return watch_.stamp(); }
    bool hasTransactions() const override { return true; }
    Result<> transaction(const std::function<Result<>()>& work) override;
    Result<std::unique_ptr<TableAccess>> reopen() const override;

    // A reference taken here outlives index(), which assigns into the same member, but filter and
    // position are then those of a newly opened cursor.
    Cursor& cursor() { return cursor_; }
    const Cursor& cursor() const { return cursor_; }

private:
    // The watch takes its path from cursor_, as c is already moved from; this needs cursor_
    // declared before watch_.
    explicit SqliteTable(Cursor c) : cursor_(std::move(c)), watch_(cursor_.path()) {}
    // For reopen(): the copied watch shares the counter, so it is not looked up again.
    SqliteTable(Cursor c, ChangeWatch w) : cursor_(std::move(c)), watch_(std::move(w)) {}
    Cursor cursor_;
    ChangeWatch watch_;
};

}  // namespace host::data
