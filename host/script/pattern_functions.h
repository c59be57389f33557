// string.find, string.match, string.gmatch and string.gsub for users'
// scripts: Lua's pattern syntax and results, matched by the host's own
// matcher, which counts its steps and checks the play's time and Stop every
// few thousand of them. Lua's matcher runs inside C, where the hook never
// comes, so a pattern that backtracks without end would hold the host.
#pragma once

#include <lua.hpp>

namespace host::script {

// Puts the four functions into the string library (on the stack's top).
void replacePatternFunctions(lua_State* L);

}  // namespace host::script
