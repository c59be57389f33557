// A change or insert row's new value for one field, made as every
// evaluator of the host makes it: a constant as the query gave it, an
// example element's value brought into the field's kind; then checked
// against what the table stores (width, range, code page, a key field not
// blank). A value that doesn't fit names its line and cell.
#pragma once

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/query/qbe_plan.h"
#include "host/query/query_table.h"

namespace host::query {

// `element` is the element's value (for a new value from an element; a
// blank when the element has none).
Result<Value> newFieldValue(QueryTable& table, const plan::NewValue& nv, const Value& element, int line);

}  // namespace host::query
