// The innermost limits on the host's long work, one chain per thread.
#include "host/core/work_limits.h"

namespace host {

namespace {
thread_local WorkLimits* innermost = nullptr;
}

WorkLimits::WorkLimits(WorkCheck check) : check_(std::move(check)), outer_(innermost) { innermost = this; }

WorkLimits::~WorkLimits() { innermost = outer_; }

Result<> checkWork(std::size_t heldBytes) {
    if (!innermost || !innermost->check_) return {};
    return innermost->check_(heldBytes);
}

}  // namespace host
