// A host call's own long work under the script's limits (a table searched or
// packed, a report read and laid out, a folder listed): while a ScriptWork
// lives, that work may take the script's remaining time and memory, and the
// user's Stop reaches it. Past them it stops with a failure of kind
// Cancelled, and the script ends as its own steps would: with the time
// limit's or Stop's reason, or out of memory (hostCall raises either).
#pragma once

#include <lua.hpp>

#include "host/core/work_limits.h"

namespace host::script {

class ScriptWork {
public:
    explicit ScriptWork(lua_State* L);

private:
    WorkLimits limits_;
};

}  // namespace host::script
