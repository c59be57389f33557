// The host's one way to a table of any kind: a handle on one open table
// with a current record, as table views, form bindings, TCursor, query by
// example, reports and scripts use it. Two kinds stand behind it:
//   .db   the host's own SQLite tables (key order or entry order, a key,
//         every write a transaction), through Cursor and Table;
//   .dbf  dBASE III/IV files through the host's own codec (file order, no
//         key, each write in place, no transactions);
//   server tables on a PostgreSQL server named by an alias (server/
//         server_table.h: key order, each write a statement of its own).
// Code that reaches tables should hold a TableAccess and ask it, never the
// kind: what a kind cannot do gives a failure with the reason. (The query
// engine reads and writes through its own QueryTable, host/query/
// query_table.h, of the same two kinds; its dBASE one stands on DbaseTable
// and holds a query's changes until commit, since a .dbf has no
// transactions.)
//
// The contract, for every kind:
// - Records come in the table's order; positions (recNo) are 1-based and
//   count only the records the handle sees (a dBASE file's deleted records
//   are never seen). A handle reads the file on every call and so sees the
//   writes of every other handle of this process at once; it keeps no lock
//   between calls.
// - Movement gives false, leaving the position as it was, when there is no
//   such record. Reads of a damaged file give nothing; the reads that give
//   a Result (readRecord, records) say why.
// - Writes give a Result: a failure names the field and the reason (a value
//   that does not fit, a character the file's code page cannot hold, a key
//   violation) and writes nothing. Every write moves changeStamp(), which
//   is the same number for every handle on the same file, so open views
//   see it and read again.
// - Values are host values in the field's kind (see structure.h); a record
//   is a value per field in structure order.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/data/structure.h"
#include "host/data/table.h"

namespace host::data {

enum class TableKind { Sqlite, Dbase, Server };

// The kind a table file is of: a server path (server/server_path.h) names
// a server table; by its extension, ".dbf" (any letter case) is a dBASE
// table, every other name one of the host's own.
TableKind tableKindOf(const std::filesystem::path& file);

class TableAccess {
public:
    virtual ~TableAccess() = default;

    virtual TableKind kind() const = 0;
    virtual const std::filesystem::path& path() const = 0;
    virtual const Structure& structure() const = 0;

    // Why a field may only be read (a dBASE number wider than the host's
    // numbers); nullopt when it may be written.
    virtual std::optional<std::string> readOnlyReason(int /*field*/) const { return std::nullopt; }
    // Why the current record's value of a field could not be read ("record
    // 2: its memo is past the end of t.dbt"): it reads blank, may only be
    // read, and a write of the record keeps it as stored. nullopt when it
    // reads (and when there is no current record).
    virtual std::optional<std::string> unreadableReason(int /*field*/) const { return std::nullopt; }
    // The same of every record, a line each, as a view says them when it
    // opens; fails when the table itself can't be read.
    virtual Result<std::vector<std::string>> unreadableValues() const { return std::vector<std::string>{}; }
    // Whether its reads go over a connection that may be lost meanwhile (a
    // server's): a view then reads its rows as it moves, to say so at once.
    virtual bool readsOverConnection() const { return false; }
    // Why the whole table may only be read (a server table without a
    // primary key, a view); nullopt when it may be written.
    virtual std::optional<std::string> readOnlyTable() const { return std::nullopt; }
    // Whether typed text still fits an alpha field: its width counts
    // characters in the host's tables and bytes of the file's code page in a
    // dBASE file. Typing stops where the next character would not fit.
    virtual bool textFits(int field, const std::string& text) const;

    // ---- order and position
    // Shows only the records whose leading key fields equal the values (an
    // empty list shows all); fails for a table with fewer key fields.
    virtual Result<> setFilter(const std::vector<Value>& leadingKeyValues) = 0;
    virtual const std::vector<Value>& filter() const = 0;
    virtual long nRecords() const = 0;  // records seen
    virtual long recNo() const = 0;     // 0 when there is no current record
    virtual bool hasRecord() const = 0;
    virtual bool home() = 0;
    virtual bool end() = 0;
    virtual bool next() = 0;
    virtual bool prior() = 0;
    virtual bool moveToRecNo(long n) = 0;
    // Moves to the record another handle on the same table stands on.
    virtual bool moveTo(const TableAccess& other) = 0;

    // ---- reading
    // The current record; nullopt when there is none (or it can't be read).
    std::optional<Record> record() const { return readRecord().valueOr(std::nullopt); }
    // The same, failing with the reason when the table can't be read.
    virtual Result<std::optional<Record>> readRecord() const = 0;
    // One field of the current record (blank when there is none), by its
    // index in the structure.
    virtual Value fieldValue(int field) const {
        auto r = record();
        return r ? (*r)[field] : Value();
    }
    // Up to `count` records from position `fromRecNo` on, or why the table
    // can't be read.
    virtual Result<std::vector<Record>> records(long fromRecNo, long count) const = 0;

    // ---- seeking (from record 1 on; the position stays when none matches)
    // Each gives whether a record was found, or why the table can't be read.
    // The first record whose field equals the value (text exactly).
    virtual Result<bool> locate(const std::string& field, const Value& v) = 0;
    // The first record whose field matches the host pattern (pattern.h),
    // letter case ignored.
    virtual Result<bool> locatePattern(const std::string& field, const std::string& pattern) = 0;

    // ---- writing
    // Replaces the current record; the handle follows it to its new place.
    virtual Result<> updateRecord(const Record& r) = 0;
    // The same, only while the record is still stored as `readAs` (as this
    // handle read it before its change began): the check and the write are
    // one step, in one write transaction or under the file's write lock, so
    // another program's change in between is never written over. Fails of
    // kind ChangedByOther when the record holds other values now,
    // DeletedByOther when it is gone, writing nothing; Busy when the table
    // can't be had. Every handle of this program reads the table anew after
    // such a failure.
    virtual Result<> updateRecordAsRead(const Record& readAs, const Record& r);
    // Adds a record and moves to it: a keyed table puts it in key order, an
    // unkeyed host table after the current record, a dBASE file at its end.
    virtual Result<> insertRecord(const Record& r) = 0;
    // Deletes the current record (a dBASE file marks it deleted); the handle
    // moves to the record that took its place, or to the new last one.
    virtual Result<> deleteRecord() = 0;

    // Whether the current record is still as it was read as `readAs`: a
    // failure of kind ChangedByOther when another program changed it since,
    // DeletedByOther when it is gone, Busy when that can't be told. The
    // files' kinds compare the values read anew; a server compares the row
    // version, and a post right after a ChangedByOther writes over it.
    virtual Result<> checkStillAsRead(const Record& readAs) const;

    // ---- the table as a whole
    // Deletes every record; the structure (and key) stay.
    virtual Result<> empty() = 0;
    // Builds the key on these fields; a dBASE file has none and refuses.
    virtual Result<> index(const std::vector<std::string>& keyFields) = 0;
    // Removes deleted records for good (dBASE); the host's tables hold none.
    virtual Result<> pack() = 0;

    // A number that moves with every write to the table by any handle.
    virtual unsigned long changeStamp() const = 0;

    // Whether `transaction` makes its writes one change: the host's tables
    // do; a dBASE file has no transactions, and its writes stand one by one.
    virtual bool hasTransactions() const = 0;
    // Runs `work`; where the kind has transactions, its writes all stand or,
    // when it fails, none. Callers on other kinds check what they can before
    // their first write.
    virtual Result<> transaction(const std::function<Result<>()>& work) = 0;

    // Another handle on the same table, with the same filter, on the same
    // record (a form's table frame lends its table to a TCursor this way).
    virtual Result<std::unique_ptr<TableAccess>> reopen() const = 0;
};

// Opens a table of either kind. A missing file, or one that is not a table
// of its kind, fails with the reason; nothing is written.
Result<std::unique_ptr<TableAccess>> openTable(const std::filesystem::path& file);

// Creates an empty table with these fields: one of the host's own (unkeyed),
// or a dBASE III file for a ".dbf" name (alpha fields become C of their
// width, numbers N(20,4)... see dbase_table.h). An existing table of that
// kind is replaced; any other file is refused and left alone.
Result<> createTable(const std::filesystem::path& file, const std::vector<FieldDef>& fields);

// The files that go with a table file when it is deleted: SQLite's journals
// for the host's tables, its own memo and code page files for a dBASE file.
std::vector<std::filesystem::path> sideFilesOf(const std::filesystem::path& file);

}  // namespace host::data
