// host.library(name): loads a `.lsl` library, a Lua module, into the play
// that asks for it. A library runs once per play (each play is a fresh
// sandbox; later calls give the same value), in the script's sandbox, and
// gives what its chunk returns (true when it returns nothing). A library may
// load others; libraries that load one another in a cycle raise an error
// naming the cycle.
#pragma once

#include <lua.hpp>

namespace host::script {

int luaLibrary(lua_State* L);

}  // namespace host::script
