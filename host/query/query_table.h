// What the query engine needs of a table, whatever kind it is: its
// structure, its records in the table's order, and writes of whole records,
// all inside one change that is kept or dropped as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/data/structure.h"

namespace host::query {

class QueryTable {
public:
    virtual ~QueryTable() = default;

    virtual const data::Structure& structure() const = 0;

    // A table SQLite reads as the host's own table in the current layout:
    // its file and the columns that name one of its records. A query over
    // such tables only runs as SQL; any other table gives nothing.
    struct SqlFile {
        std::filesystem::path path;
        std::vector<std::string> identity;
        std::vector<std::string> sortKeys;  // per field: its folded sort key's column, or ""
        std::vector<bool> key;              // per field: it is part of the key
        std::vector<std::string> order;     // the columns of the table's order
    };
    virtual std::optional<SqlFile> sqlFile() const { return std::nullopt; }

    // Every record in the table's order (key order, else entry order), as the
    // table holds it now (the query's own writes included). Positions in this
    // list name records for remove and update until the next read.
    // With `fields` (structure indices) given, only those are read and the
    // others left blank. `equal` is a hint: the query wants only records
    // whose field (a number, whole number or Logical field) holds the value;
    // an implementation may give others too, since the query tests every
    // record it is given.
    using Equality = std::pair<int, Value>;
    virtual Result<std::vector<data::Record>> readAll(const std::vector<int>& fields = {},
                                                      const std::vector<Equality>& equal = {}) = 0;

    // Calls `visit` for every record in the table's order, as readAll gives
    // them, one at a time: memory does not grow with the table. Only
    // `fields` are read (all when empty). Stops at visit's first failure.
    using Visit = std::function<Result<>(const data::Record&)>;
    virtual Result<> scan(const std::vector<int>& fields, const Visit& visit) = 0;
    // About how many bytes the table's records take (its file's size).
    virtual std::uintmax_t sizeHint() const = 0;

    // Runs `work` (a query's run, from its first read of the table to its
    // last write) with other programs' writes of the table kept out: a
    // dBASE file's write lock; the host's own tables have their transaction.
    virtual Result<> whileChanging(const std::function<Result<>()>& work) { return work(); }

    // Starts the change that every write joins; commit keeps it. A table
    // destroyed before commit drops every write of the query.
    virtual Result<> begin() = 0;
    virtual Result<> commit() = 0;

    // Whether the table can store this value in the field as it stands
    // (width, range, code page), with the reason when it can't.
    virtual Result<> checkValue(int field, const Value& v) = 0;

    // Removes or replaces the record at a position of the last read;
    // `asRead` is the record as that read gave it (whole), against which a
    // table without transactions checks the stored one at commit.
    virtual Result<> remove(std::size_t position, const data::Record& asRead) = 0;
    virtual Result<> update(std::size_t position, const data::Record& record, const data::Record& asRead) = 0;
    virtual Result<> insert(const data::Record& record) = 0;
};

// Opens a table file of any kind the host reads for a query: the host's own
// tables run the query's change in one SQLite transaction; a dBASE file
// (".dbf") has none, so its query table keeps the change in memory and
// writes it at commit, after checking every record against the file.
Result<std::unique_ptr<QueryTable>> openQueryTable(const std::filesystem::path& file);
Result<std::unique_ptr<QueryTable>> openDbaseQueryTable(const std::filesystem::path& file);
// A table on a server (server_query_table.h).
Result<std::unique_ptr<QueryTable>> openServerQueryTable(const std::filesystem::path& file);

}  // namespace host::query
