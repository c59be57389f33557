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

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/query/qbe_engine.h"
#include "host/query/qbe_plan.h"

namespace host::query {

// Whether every row of the query is taken in one pass (not too many
// choices of alternative rows): else the caller runs the query in memory.
bool streamsInOnePass(const plan::Plan& plan);

// The selection's outcome (the query's change rows left to the caller);
// nullopt for a query that selects nothing or needs more than one pass.
// With env.answer, a checked query's rows are in its new file.
std::optional<Result<QueryOutcome>> runStreaming(const plan::Plan& plan, const QueryEnvironment& env);

// For a delete or change row: calls `each` for every record of the row's
// table that the row meets with the selecting rows it is linked to, once,
// in the table's order, with its position in that order (as the table's
// remove and update take it), the record read whole, and the elements'
// values of the first combination that finds it (first in the order of
// alternative rows, then in the linked tables' order).
using StreamElement = std::function<const Value*(const std::string&)>;
using StreamTarget = std::function<Result<>(std::size_t position, const data::Record& record, const StreamElement& element)>;
Result<> streamTargets(const plan::Plan& plan, const plan::PlanRow& row, const QueryEnvironment& env,
                       const StreamTarget& each);

// For an insert row with elements: each distinct set of values `elements`
// take in the selecting rows linked to it, in the order they are first found.
Result<std::vector<std::vector<Value>>> streamBindings(const plan::Plan& plan, const plan::PlanRow& row,
                                                       const QueryEnvironment& env, const std::vector<std::string>& elements);

}  // namespace host::query
