// Limits on the host's own long work on this thread: a table searched or
// packed, a report read and laid out, a folder listed. While a WorkLimits
// lives, such work asks checkWork() now and then, with the bytes it holds,
// and stops with the failure it gives (kind Cancelled), leaving whole what it
// was changing. A script sets them around its host calls to its remaining
// time and memory and its Stop. They nest: the innermost one is asked.
#pragma once

#include <cstddef>
#include <functional>

#include "host/core/result.h"

namespace host {

// Whether the work may go on, holding `heldBytes`: a failure says why not.
using WorkCheck = std::function<Result<>(std::size_t heldBytes)>;

class WorkLimits {
public:
    explicit WorkLimits(WorkCheck check);
    ~WorkLimits();
    WorkLimits(const WorkLimits&) = delete;
    WorkLimits& operator=(const WorkLimits&) = delete;

private:
    WorkCheck check_;
    WorkLimits* outer_;
    friend Result<> checkWork(std::size_t heldBytes);
};

// Asks the innermost limits whether the work may go on; fine when none live.
Result<> checkWork(std::size_t heldBytes = 0);

// Counts a work's steps and asks checkWork every `every` of them.
class WorkSteps {
public:
    explicit WorkSteps(std::size_t every = 4096) : every_(every) {}
    Result<> step(std::size_t heldBytes = 0) {
        if (++count_ % every_) return {};
        return checkWork(heldBytes);
    }

private:
    std::size_t every_;
    std::size_t count_ = 0;
};

}  // namespace host
