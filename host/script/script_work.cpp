// The script's remaining time, memory and Stop as the limits of a host
// call's own long work.
#include "host/script/script_work.h"

#include <string>

#include "host/script/play_context.h"

namespace host::script {

namespace {

WorkCheck scriptCheck(PlayContext& c) {
    const std::size_t left = c.budget.memoryLeft();
    return [&c, left](std::size_t held) -> Result<> {
        if (held > left) {
            c.outOfMemory = true;
            return fail("not enough memory (a script may take " + std::to_string(c.budget.limit >> 20) +
                            " MB, --script-memory)",
                        FailureKind::Cancelled);
        }
        if (c.mustStop()) return fail(c.budget.stopReason, FailureKind::Cancelled);
        return {};
    };
}

}  // namespace

ScriptWork::ScriptWork(lua_State* L) : limits_(scriptCheck(PlayContext::of(L))) {}

}  // namespace host::script
