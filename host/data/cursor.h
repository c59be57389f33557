// A cursor on one table: a current record in the table's order (key order
// when keyed, else entry order), optionally restricted by a filter on the
// leading key fields. What it read is kept only while the file's change
// stamp stays (every posted write of the process bumps it), so it sees every
// other handle's posted writes at once; it holds no lock between calls.
//
// How it moves: by key, never by count. The cursor holds the order key of
// its current record as stored (the key columns of a keyed table, the entry
// number and rowid of an unkeyed one; any SQLite storage class, bound back
// as it was read, so a foreign value in a key column is passed over like any
// other). Next and prior read the first row after or before that key; home
// and end the first and last; Locate and type-ahead land on the found
// row's key. Each is one index seek, wherever the record is.
//
// Reading ahead: next() and a page on read the rows after the current key
// in one statement (16 at first, twice as many each time the cursor runs
// off their end, up to 1024), and the following steps, record() and a field
// read are served from them; a record read alone is kept the same way, as a
// window of one row. A scan thus costs a statement per thousand records.
// The rows are kept as SQLite gave their columns (cursor_rows.h): a field
// becomes a host value when it is read, a row's key an order key when the
// cursor lands on it, and a page of a view converts only the rows shown. A
// scan's later reads ahead take only the fields it read from the rows
// before; a field it asks for afterwards has the rest of the rows read again.
//
// Record numbers: the number of the current record is kept while the cursor
// moves by steps it can count (next +1, a page on from a known record, home
// is 1, end is the count). A record number asked for (moveToRecNo, a page of
// records from n on) is read on from the nearest known place: the current
// record, the end of the last page read, the first or the last record, or
// a sample of the shared positions (positions.h); a view's PageDown is thus
// a dozen rows read on from the current one. The number of a record the
// cursor landed on by key (Locate) is the number of the sample at or before
// it plus its distance from that sample. The samples are made by one walk of
// the view's index (no comparison of keys) the first time they are needed
// after a change, shared by every cursor on the view, and patched by the
// process's own inserts and deletes; a jump far from every known place
// costs at most that walk, never a count through the host's comparison. A
// listing that fills an empty table keyed on Name makes the samples as it
// writes. The positions also note the last few records numbered after a
// search, with their values, so that a second cursor of the view moved to
// that number (the list a type-ahead moves) takes the record without
// reading. All of it is invalidated by the file's change stamp.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/data/table.h"

namespace host::data {

class Cursor {
public:
    static Result<Cursor> open(const std::filesystem::path& tableFile);

    // A second cursor on the same table, filter and current record, sharing
    // this one's connection (so it costs no open).
    Cursor copy() const;

    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    ~Cursor();

    const Structure& structure() const;
    const std::filesystem::path& path() const;

    // Shows only the records whose leading key fields equal `values`, in
    // order (an empty list shows all). Fails when the table has fewer key
    // fields than values. The cursor moves to the first record seen.
    Result<> setFilter(const std::vector<Value>& leadingKeyValues);
    const std::vector<Value>& filter() const;

    long nRecords() const;  // records seen
    // 1-based position of the current record in the view's order, exact;
    // 0 when there is none.
    long recNo() const;
    bool hasRecord() const;

    // Movement. Each gives false, and leaves the position as it was, when
    // there is no such record.
    bool home();
    bool end();
    bool next();
    bool prior();
    bool moveToRecNo(long n);
    // Moves to the record another cursor on the same table stands on.
    bool moveTo(const Cursor& other);

    // The current record as stored; nullopt when there is none (or it can't be read).
    std::optional<Record> record() const;
    // The same, failing with the reason when the table can't be read (of
    // kind Busy while another program holds it locked).
    Result<std::optional<Record>> readRecord() const;
    // One field of it, by index (blank when there is none): a scan reads its
    // fields from the rows read ahead, not a copy of the record each.
    Value fieldValue(int field) const;
    // Up to `count` records from position `fromRecNo` on (for views); a
    // table that can't be read (a damaged file, say) fails with the reason.
    Result<std::vector<Record>> records(long fromRecNo, long count) const;

    // Replaces the current record; the cursor follows it to its new place.
    Result<> updateRecord(const Record& r);
    // Adds a record. A keyed table puts it in key order; an unkeyed one right
    // after the current record (at the end when there is none). The cursor
    // moves to it.
    Result<> insertRecord(const Record& r);
    // Deletes the current record; the cursor moves to the record that took
    // its position, or to the new last one.
    Result<> deleteRecord();

    // Moves to the first record, from record 1 on, whose field equals the
    // value (text compared exactly). Stays where it was when none does.
    // Each search gives whether it found one, or why the table can't be read.
    Result<bool> locate(const std::string& field, const Value& v);
    // Moves to the first record, from record 1 on, whose field matches the
    // host pattern (see pattern.h), letter case ignored. Where the field is
    // the leading key field (the first after those the filter fixes) and the
    // pattern has a fixed beginning, only the index range of keys that begin
    // so, letter case ignored, is read. Stays where it was when none matches.
    Result<bool> locatePattern(const std::string& field, const std::string& pattern);
    // The query plan of the search locatePattern makes (SQLite's wording,
    // one step a line), so that its use of the index can be checked.
    std::string explainLocatePattern(const std::string& field, const std::string& pattern) const;

    // The connection the cursor reads and writes through, so that a caller
    // can make several of its writes one transaction (sqlite_table.h).
    Connection& connection();

private:
    struct Impl;
    explicit Cursor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace host::data
