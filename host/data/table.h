// Tables: one SQLite file per table, holding its records and its structure
// (field names, type codes, key fields). Records come in key order when the
// table is keyed, otherwise in entry order. Alpha key fields order by their
// text with letter case folded first, then by the exact text; uniqueness is
// on the exact text. Every write is one transaction; values are bound, never
// spliced into SQL. No handle keeps a lock between writes, and every handle
// sees the others' writes at once.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/data/structure.h"

namespace host::data {

class Connection;  // RAII sqlite3 handle with the host's collation

class Table {
public:
    // Opens a table file. A missing file or one that is not a table fails,
    // with the reason; the file is never changed by a failed open.
    static Result<Table> open(const std::filesystem::path& file);

    // Creates a table with these fields, in order, unkeyed. A new table file
    // appears whole or not at all (written aside and renamed into place); a
    // file of 0 bytes, a creation cut short, is made anew. An existing table
    // file is replaced in one transaction; an existing file that is not a
    // table is refused.
    static Result<Table> create(const std::filesystem::path& file, const std::vector<FieldDef>& fields);

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    const Structure& structure() const;
    const std::filesystem::path& path() const;

    // Builds the primary key on these fields (leading first); an empty list
    // removes the key, keeping the key order as the entry order. Fails,
    // leaving the table as it was, when a field is unknown or records would
    // collide. Cursors opened on the table before keep reading it by its old
    // structure and fail: open them again.
    Result<> index(const std::vector<std::string>& keyFields);

    // Deletes every record; the structure and the key stay.
    Result<> empty();

    long nRecords() const;

    Connection& connection();

private:
    Table(std::unique_ptr<Connection> c, Structure s, std::filesystem::path p);
    std::unique_ptr<Connection> conn_;
    Structure structure_;
    std::filesystem::path path_;
};

// A number that grows with every write any handle of this process makes to a
// table file; views re-read their rows when it changes.
unsigned long changeStamp(const std::filesystem::path& tableFile);

// The change stamp of one table file, looked up once and then read cheaply
// (views read it every time they show their rows).
class ChangeWatch {
public:
    explicit ChangeWatch(const std::filesystem::path& tableFile);
    unsigned long stamp() const;

private:
    std::shared_ptr<const std::atomic<unsigned long>> counter_;
};

}  // namespace host::data
