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
};

struct SqlSelect {
    // Output columns a0, a1, ... (the answer's fields in order); `order`
    // is the answer's order over them.
    std::string select, order;
    std::vector<data::StoredValue> params;
    int nColumns = 0;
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

// The statement for one delete row, one change row whose new values are
// constants, or one insert row of constants: DELETE or UPDATE of the
// records of the row's table that meet its criteria and, through its
// elements, the selecting rows it is linked to, or INSERT of one record
// (at the end of an unkeyed table); or why SQL can't say it (the query then
// runs in the host).
Result<SqlSelect> changeSql(const plan::Plan& plan, const plan::PlanRow& row,
                            const std::map<const QueryTable*, SqlSource>& sources, const SqlDialect& dialect);

}  // namespace host::query
