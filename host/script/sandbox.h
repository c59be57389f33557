// The sandbox a user's script runs in: Lua's base, table, string, math and
// utf8 libraries, the pattern functions on the host's matcher
// (pattern_functions.h); `load` takes text only; of os only time, date and
// clock, which answer from the host's clock. What it leaves out (io.*, the
// rest of os, package.*, debug.*, require, dofile, loadfile, string.dump)
// raises "NAME is not available to scripts" when called. print writes to the
// desktop's tracer. pcall and xpcall do not catch the end of a script that
// was stopped or ran out of memory; finalizers run under the hook.
// Scripts reach files only through the host module.
#pragma once

#include <lua.hpp>

namespace host::script {

// Opens the sandbox's libraries into the state's globals (call it as a
// protected Lua function: it may raise a memory error).
int openSandbox(lua_State* L);

// Seconds since 1970 of the host's date and time of day, counted as if the
// host's local time were UTC (the host's clock has no time zone).
long long hostEpochSeconds(lua_State* L);

}  // namespace host::script
