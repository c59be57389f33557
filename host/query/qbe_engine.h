// Runs a query written in the query-by-example language over the host's
// tables. Its rows that change tables (delete, insert, change) run first, in
// the query's order, each seeing the ones before; then the rows that select
// give the answer. Every write of one query is kept or dropped as a whole.
//
// What the rows mean:
// - Each block's rows are alternatives. The selection is the union, over
//   every choice of one selecting row per block, of the record combinations
//   that meet the chosen rows, where an example element stands for one
//   value wherever it is used (so tables are joined; a blank joins nothing).
//   Blocks that share no element give every combination.
// - The answer holds the checked fields, block by block in the query's
//   order, then one column per summary ("Sum of Amount"); a name that an
//   earlier column has gets "_2", "_3". Rows are sorted by the checked fields
//   in that order (checkdescending sorts its field down); without checkplus
//   equal rows are kept once. Summaries group the selection by the checked
//   fields: sum and average of numbers, count of values that are not blank,
//   min and max.
// - A delete or change row acts on the records of its table that meet its
//   criteria and, through its example elements, the selecting rows of the
//   blocks it is linked to; a change row's "changeto" values may be such
//   elements. An insert row adds one record, or one for each distinct set of
//   values its elements take in the selecting rows.
// - A blank field meets only "blank", `= ""` and negations ("not 5"); every
//   comparison with a value fails on it. Text compares in the host's order;
//   under the case setting letter case is ignored (also by "like").
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/data/structure.h"
#include "host/query/answer_file.h"
#include "host/query/qbe_syntax.h"
#include "host/query/query_limits.h"
#include "host/query/query_table.h"

namespace host::query {

struct QueryOutcome {
    bool checked = false;           // the query has check marks or summaries
    data::Structure answerStructure;  // the answer's fields (when checked)
    // The answer's rows; for a query with no check mark, the fields of its
    // first block for each record the selecting rows found, in table order.
    std::vector<data::Record> answer;
    long deleted = 0, inserted = 0, changed = 0;
    bool inSqlite = false;  // the selection ran as one statement inside SQLite
    bool onServer = false;  // the query ran as statements on a database server
    bool changes() const { return deleted || inserted || changed; }
};

struct QueryEnvironment {
    // Program variables ("~name"), by name folded for letter case.
    std::map<std::string, Value> variables;
    bool ignoreCase = false;
    // The table a block names (the same object for two blocks on one file),
    // or why it can't be had.
    std::function<Result<QueryTable*>(const std::string& hostName)> table;
    // Where a checked query's answer goes: it is made there before any
    // change is kept, so that a query whose answer can't be written changes
    // nothing; the caller puts it in place after the run. Without one the
    // answer stays in the outcome only; with `noAnswer` set, a checked
    // query fails with that reason before anything is kept.
    AnswerFile* answer = nullptr;
    std::string noAnswer;
    // Limits on the run (none: it runs to its end).
    const QueryLimits* limits = nullptr;
    // Runs the query in the host's own evaluator even where SQLite could
    // run it (the tests and benchmarks compare the two).
    bool inHost = false;
};

Result<QueryOutcome> runQuery(const QueryText& query, const QueryEnvironment& env);

}  // namespace host::query
