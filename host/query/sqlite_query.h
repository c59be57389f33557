// A query whose tables are all the host's own SQLite tables runs inside
// SQLite: the table files attached to one connection, its delete, change
// and insert rows as DELETE, UPDATE and INSERT statements in the query's
// order (new values from example elements made by the host inside them),
// its selection as one statement (sql_plan.h) and, with an answer file,
// written there by one INSERT ... SELECT, all in one transaction. A query
// SQL can't say the way the host runs it, or one over tables of another
// kind, of the earlier layout or more files than one connection attaches,
// is left to the host's evaluators.
#pragma once

#include <optional>

#include "host/core/result.h"
#include "host/query/qbe_engine.h"
#include "host/query/qbe_plan.h"

namespace host::query {

// The run's outcome; nullopt when the query is not one for SQL (the caller
// runs it in the host). With env.answer, the answer's rows are in its new
// file, not in the outcome.
std::optional<Result<QueryOutcome>> runInSqlite(const plan::Plan& plan, const QueryEnvironment& env);

}  // namespace host::query
