// The Lua value bridge on any input: the text is run as a Lua expression in
// a small state with the host's Date and Time types (memory capped, steps
// counted, so no input hangs or exhausts the process), its value converted
// to a host value, and that value pushed back and converted again, which
// must give the same value.
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/script/value_bridge.h"

namespace {

struct Budget {
    std::size_t used = 0;
};

void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto& b = *static_cast<Budget*>(ud);
    std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        b.used -= old;
        return nullptr;
    }
    if (nsize > old && b.used - old + nsize > (8u << 20)) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (p) b.used = b.used - old + nsize;
    return p;
}

void stop(lua_State* L, lua_Debug*) { luaL_error(L, "too many steps"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Budget budget;
    lua_State* L = lua_newstate(allocate, &budget);
    if (!L) return 0;
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_settop(L, 0);
    host::script::openValueTypes(L);
    lua_register(L, "date", host::script::luaMakeDate);
    lua_register(L, "time", host::script::luaMakeTime);
    lua_sethook(L, stop, LUA_MASKCOUNT, 100000);
    const std::string source = "return " + std::string(reinterpret_cast<const char*>(data), size);
    if (luaL_loadbufferx(L, source.data(), source.size(), "=fuzz", "t") == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK) {
        host::Result<host::Value> v = host::script::toValue(L, -1);
        if (v) {
            host::script::pushValue(L, *v);
            host::Result<host::Value> back = host::script::toValue(L, -1);
            // A NaN is the one value unequal to itself.
            bool nan = v->kind() == host::Value::Kind::Number && v->asNumber() != v->asNumber();
            if (!back || (!nan && !(*back == *v))) std::abort();
        }
    }
    lua_close(L);
    return 0;
}
