// Calling the host from Lua. Lua's errors jump over C++ frames without
// running their destructors, so a function called from Lua does its C++
// work inside hostCall: the work pushes its results and gives their number,
// or pushes a reason and gives -1 (raise); the Lua error is raised after the
// work's objects are gone. An exception from the host becomes a Lua error
// too. Errors carry the script's file and line, as Lua's own do.
#pragma once

#include <lua.hpp>

#include <exception>
#include <string>

namespace host::script {

// Pushes `why` as the error to raise; the work gives what this gives.
inline int raise(lua_State* L, const std::string& why) {
    lua_pushlstring(L, why.data(), why.size());
    return -1;
}

// The work gives this when the error on the stack is to be raised as it
// stands (it carries its own file and line already).
constexpr int kRaiseAsIs = -2;

// Pushes nil and `why` (Lua's manner for "it did not work, and why").
inline int nilAnd(lua_State* L, const std::string& why) {
    lua_pushnil(L);
    lua_pushlstring(L, why.data(), why.size());
    return 2;
}

inline int failAnd(lua_State* L, const std::string& why) {
    lua_pushboolean(L, 0);
    lua_pushlstring(L, why.data(), why.size());
    return 2;
}

// The reason the script was stopped while the host worked for it (a
// statement on a server cancelled when its time ran out or the user chose
// Stop); nullptr when it goes on.
const std::string* stopReasonOf(lua_State* L);

template <class Work>
int hostCall(lua_State* L, Work&& work) {
    int n;
    try {
        n = work();
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        n = -1;
    } catch (...) {
        lua_pushliteral(L, "the host could not carry out the call");
        n = -1;
    }
    if (n >= 0) {
        const std::string* stopped = stopReasonOf(L);
        if (!stopped) return n;
        lua_pushlstring(L, stopped->data(), stopped->size());
        n = -1;
    }
    if (n == kRaiseAsIs) return lua_error(L);
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
    return lua_error(L);
}

}  // namespace host::script
