// Limits a caller may set on one run of a query (a script's remaining time
// and memory): a deadline, a memory budget and a question asked as the run
// goes. A run past one of them stops, fails with the reason (kind
// Cancelled) and changes nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "host/core/result.h"

namespace host::query {

struct QueryLimits {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Bytes the run may take: inside SQLite, beyond what SQLite held when
    // it began (the statement's sorting and grouping); in the host's own
    // evaluator, what it holds of the tables read, the combinations found,
    // its groups and the answer it gives back.
    std::optional<std::size_t> memoryBytes;
    // True when the run is to stop (the caller's own reason).
    std::function<bool()> interrupted;

    // Whether the run may go on, with `used` bytes taken so far.
    Result<> check(std::size_t used = 0) const;
};

inline Result<> QueryLimits::check(std::size_t used) const {
    if (deadline && std::chrono::steady_clock::now() > *deadline)
        return fail("the query ran out of time", FailureKind::Cancelled);
    if (memoryBytes && used > *memoryBytes) return fail("the query ran out of memory", FailureKind::Cancelled);
    if (interrupted && interrupted()) return fail("the query was stopped", FailureKind::Cancelled);
    return {};
}

}  // namespace host::query
