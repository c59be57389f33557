// A query's delete, change and insert rows run by the host's own evaluator
// over any tables: each row's records found in one pass over its table (the
// linked selecting rows' records kept and hashed as for a selection,
// stream_select.h), its new values made by the host's one rule
// (new_value.h), its writes made through the table's change, which the
// caller begins and commits, so that they are kept or dropped as a whole.
#pragma once

#include "host/core/result.h"
#include "host/query/qbe_engine.h"
#include "host/query/qbe_plan.h"

namespace host::query {

// Runs one delete, change or insert row, counting what it did in `out`. A
// change takes its new values from the first combination that finds the
// record; an insert adds one record, or one for each distinct set of values
// its elements take, in the order they are first found.
Result<> streamAction(const plan::Plan& plan, const plan::PlanRow& row, const QueryEnvironment& env, QueryOutcome& out);

}  // namespace host::query
