// The host's own evaluator for a query that selects, over any tables (a
// .dbf, a mix of kinds, tables SQLite can't take): one pass over each table in its
// order, criteria applied while reading, the smaller sides of the joins
// kept (only the fields the query uses, only the records that meet their
// criteria) and hashed on their join values, the largest table streamed
// past them, groups in a hash map, and the answer's rows staged in SQLite,
// which sorts them (staged_answer.h); without check marks, the first
// selecting block's records found, in its order. Alternative rows are taken in the
// same pass, a combination that two of them find counted once. Memory grows
// with the kept sides and the groups, never with the streamed table.
#pragma once

#include <optional>

#include "host/core/result.h"
#include "host/query/qbe_engine.h"
#include "host/query/qbe_plan.h"

namespace host::query {

// The run's outcome; nullopt for a query this evaluator doesn't take (one
// that changes tables), which the caller runs in memory. With env.answer, a
// checked query's rows are in its new file.
std::optional<Result<QueryOutcome>> runStreaming(const plan::Plan& plan, const QueryEnvironment& env);

}  // namespace host::query
