// Saved queries as documents: a query file (.qbe) is read, run with the
// host's case setting, and its answer written to the table answer.db in the
// working folder (:work:), replacing the previous answer, and shown in the
// table view titled "Answer" (the one open already is replaced). A query that
// only changes tables opens no window; the host's notice says how many
// records it deleted, inserted or changed.
#pragma once

#include <string>

#include "host/core/result.h"
#include "host/query/query_limits.h"

namespace host::ui {

class Runtime;

inline constexpr const char* kQueryExt = ".qbe";
inline constexpr const char* kAnswerTable = ":work:answer";
inline constexpr const char* kAnswerTitle = "Answer";

// Runs the saved query `name` (within `limits` when given) and shows its answer.
Result<> executeQueryFile(Runtime& rt, const std::string& name, const query::QueryLimits* limits = nullptr);

// "3 records changed", "1 record deleted, 2 records inserted".
std::string changeCountText(long deleted, long inserted, long changed);

}  // namespace host::ui
