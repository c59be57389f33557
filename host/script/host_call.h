// Calling the host from Lua. Lua's errors jump over C++ frames without
// running their destructors, so a function called from Lua does its C++
// work inside hostCall: the work pushes its results and gives their number,
// or pushes a reason and gives -1 (raise); the Lua error is raised after the
// work's objects are gone. Pushing may run out of memory, which is a Lua
// error too: the work pushes through `pushed`, which catches it and gives
// kRaiseAsIs. An exception from the host becomes a Lua error too. Errors
// carry the script's file and line, as Lua's own do.
#pragma once

#include <lua.hpp>

#include <exception>
#include <string>
#include <type_traits>

#include "host/script/play_context.h"

namespace host::script {

// The work gives this when the error on the stack is to be raised as it
// stands (it carries its own file and line already).
constexpr int kRaiseAsIs = -2;

namespace detail {
template <class Push>
int pushInside(lua_State* L) {
    auto* push = static_cast<Push*>(lua_touserdata(L, 1));
    lua_remove(L, 1);
    (*push)();
    return lua_gettop(L);
}
}  // namespace detail

// Runs `push`, which pushes values and owns nothing itself, so that running
// out of memory cannot jump over the caller's objects: the number of values
// pushed, or kRaiseAsIs with the memory error on the stack.
template <class Push>
int pushed(lua_State* L, Push&& push) {
    using P = std::remove_reference_t<Push>;
    int before = lua_gettop(L);
    lua_pushcfunction(L, &detail::pushInside<P>);
    lua_pushlightuserdata(L, const_cast<void*>(static_cast<const void*>(&push)));
    int status = lua_pcall(L, 1, LUA_MULTRET, 0);
    if (status == LUA_OK) return lua_gettop(L) - before;
    if (status == LUA_ERRMEM) PlayContext::of(L).outOfMemory = true;
    return kRaiseAsIs;
}

// Pushes `why` as the error to raise; the work gives what this gives.
inline int raise(lua_State* L, const std::string& why) {
    int n = pushed(L, [&] { lua_pushlstring(L, why.data(), why.size()); });
    return n == kRaiseAsIs ? n : -1;
}

// Pushes nil and `why` (Lua's manner for "it did not work, and why").
inline int nilAnd(lua_State* L, const std::string& why) {
    return pushed(L, [&] {
        lua_pushnil(L);
        lua_pushlstring(L, why.data(), why.size());
    });
}

inline int failAnd(lua_State* L, const std::string& why) {
    return pushed(L, [&] {
        lua_pushboolean(L, 0);
        lua_pushlstring(L, why.data(), why.size());
    });
}

// The reason the script was stopped while the host worked for it (a
// statement on a server cancelled when its time ran out or the user chose
// Stop, a host call's work stopped by its limits); nullptr when it goes on.
const std::string* stopReasonOf(lua_State* L);

template <class Work>
int hostCall(lua_State* L, Work&& work) {
    int n;
    try {
        n = work();
    } catch (const std::exception& e) {
        n = pushed(L, [&] { lua_pushstring(L, e.what()); });
        if (n != kRaiseAsIs) n = -1;
    } catch (...) {
        n = pushed(L, [&] { lua_pushliteral(L, "the host could not carry out the call"); });
        if (n != kRaiseAsIs) n = -1;
    }
    if (n >= 0) {
        // The common case, a call that ends well while the script goes on,
        // is told by one look at the play (a scan makes a call per field).
        if (!PlayContext::of(L).ending()) return n;
        // Memory that ran out inside the call (its work was stopped) ends the
        // script; the player says so in its own words.
        if (PlayContext::of(L).outOfMemory) {
            lua_pushliteral(L, "not enough memory");
            return lua_error(L);
        }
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
