// A bound query's selection as one SQL statement: the example rows' joins
// and criteria, the check marks' order and duplicates rules and the
// summaries, said the way the host's engine says them (a blank meets only
// blank, "" and negations; a blank joins nothing; text in the host's order,
// folded under the case setting). Written through a dialect, so that any
// table kind that takes SQL runs the same plan.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/data/stored_value.h"
#include "host/query/qbe_plan.h"
#include "host/query/sql_dialect.h"

namespace host::query {

// A table as the statement reads it.
struct SqlSource {
    std::string name;                   // for SqlDialect::records
    std::vector<std::string> columns;   // the column of each field
    std::vector<std::string> identity;  // the columns that name one record
    std::vector<std::string> sortKeys;  // per field: the column of its folded sort key, or ""
    std::vector<bool> key;              // per field: it is part of the table's key
    std::vector<std::string> order;     // the columns of the table's order (key or entry); identity when empty
};

// A new value that a change or insert row takes from an example element:
// the statement hands the element's value to the host, which makes the
// field's value of it as its own evaluator does (new_value.h), through
// SqlDialect::hostValue.
struct HostValue {
    const plan::NewValue* value = nullptr;
    QueryTable* table = nullptr;
    int line = 0;
    bool key = false;  // the field is part of the table's key
};

struct SqlSelect {
    // Output columns a0, a1, ... (the answer's fields in order); `order`
    // is the answer's order over them.
    std::string select, order;
    std::vector<data::StoredValue> params;
    int nColumns = 0;
    std::vector<HostValue> hostValues;  // the n-th conversion that hostValue(n, ...) names
};

// The statement for the plan's selecting rows, or why SQL can't say the
// query the way the host runs it (the query then runs in the host). Only
// for a checked query (one with check marks or summaries).
// The answer's order over its output columns a0, a1, ...: by the checked
// fields in the query's order (checkdescending down), then the others; text
// in the host's order, blanks first (last when down).
std::string answerOrder(const plan::Plan& plan, const SqlDialect& dialect);

Result<SqlSelect> selectionSql(const plan::Plan& plan, const std::map<const QueryTable*, SqlSource>& sources,
                               const SqlDialect& dialect);

// The statement for one delete, change or insert row: DELETE or UPDATE of
// the records of the row's table that meet its criteria and, through its
// elements, the selecting rows it is linked to (a new value from an element
// taken from the first combination that finds the record, in the tables'
// order), or INSERT of one record, or of one for each distinct set of
// values the row's elements take in the selecting rows (at the end of an
// unkeyed table, in the order they are found); or why SQL can't say it (the
// query then runs in the host).
Result<SqlSelect> changeSql(const plan::Plan& plan, const plan::PlanRow& row,
                            const std::map<const QueryTable*, SqlSource>& sources, const SqlDialect& dialect);

// Whether a change or insert row sets some of its table's key fields but
// not all of them: SQL can't keep the host's rule for such a key, and the
// row is left to the host's evaluator.
bool setsPartOfKey(const SqlSource& src, const plan::PlanRow& row);

// For a query without check marks: the fields of its first selecting block
// (output columns a0, a1, ...) of each record that its selecting rows find,
// once each, in the table's order; or why SQL can't say it.
Result<SqlSelect> foundSql(const plan::Plan& plan, const std::map<const QueryTable*, SqlSource>& sources,
                           const SqlDialect& dialect);

}  // namespace host::query
