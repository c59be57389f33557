// The function host_value(n, value, kind) that a query's connection
// registers: the running statement's n-th new value (its
// SqlSelect::hostValues), made by the host of an example element's value
// read as a field of the type code `kind` (new_value.h). A value that
// doesn't fit fails the statement; its reason, with line and cell, is kept
// for the caller.
#pragma once

#include <optional>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/query/sql_plan.h"

struct sqlite3;

namespace host::query {

struct HostValues {
    const std::vector<HostValue>* current = nullptr;
    std::vector<Value> last;  // each conversion's last value: the record a key violation names
    std::optional<Failure> failed;

    void start(const std::vector<HostValue>& values) {
        current = &values;
        last.assign(values.size(), Value());
        failed.reset();
    }
};

// Registers host_value on the connection, calling on `values` (which
// outlives the connection).
Result<> registerHostValue(sqlite3* db, HostValues* values);

}  // namespace host::query
