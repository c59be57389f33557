// The records a report prints: the main table's records in the report's
// order (its group fields, then its sort fields, then the table's own order),
// each with the records of its linked tables looked up by key. Only the
// fields the report names are kept. Every read of a table is in
// report_data.cpp, through the host's table interface (any table kind).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/report/report.h"
#include "host/report/report_columns.h"

namespace host::report {

// A field the report names: of the main table (link -1) or of a linked one.
struct FieldRef {
    int link = -1;
    int column = 0;
};

// Resolves a table's host name to its file; nullopt when it can't be reached.
using TableResolver = std::function<std::optional<std::filesystem::path>(const std::string& hostName)>;
// Told how far the reading is; false stops it (the open then fails as cancelled).
using Progress = std::function<bool(long done, long total)>;

class ReportData {
public:
    // Opens the tables, checks every field the report names, reads and
    // orders the records. Fails with the reason for a table that can't be
    // opened or a field that a table lacks; "cancelled" when `progress` stops it.
    static Result<ReportData> open(const Report& r, const TableResolver& resolve, const Progress& progress = {});

    long size() const { return size_; }
    // The field's value for the i-th record in the report's order (blank when
    // a linked table has no record for it).
    Value value(long i, FieldRef f) const;
    const Column& column(long i, FieldRef f, long* row) const;
    // The field an object names: `table` "" for the main table, else a link's name.
    std::optional<FieldRef> find(const std::string& field, const std::string& table) const;
    // The bytes its records take (the work's limits count them, work_limits.h).
    std::size_t bytes() const;
    // The files the report reads (they are in use while it is open).
    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    struct Table {
        std::string name;                // as objects call it
        std::string hostName;            // as the data model gives it
        std::vector<std::string> fields;  // names, as the structure gives them
        std::vector<Column> columns;
    };
    Table main_;
    std::vector<Table> links_;
    // The main table's columns hold its records in the report's order.
    std::vector<std::vector<std::int32_t>> linkRow_;  // per link: the linked record of each main record, -1 none
    long size_ = 0;
    std::vector<std::filesystem::path> files_;
};

}  // namespace host::report
