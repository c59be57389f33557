// The sandbox's libraries: Lua's safe ones, a text-only load, a pcall that
// lets a stopped script end, print to the desktop, and os.time, os.date and
// os.clock on the host's clock.
#include "host/script/sandbox.h"

#include <cstring>
#include <ctime>

#include "host/core/clock.h"
#include "host/script/pattern_functions.h"
#include "host/script/play_context.h"
#include "host/script/value_bridge.h"

namespace host::script {

namespace {

// ---- load: text only

int safeLoad(lua_State* L) {
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));  // Lua's own load
    lua_pushvalue(L, 1);
    if (n >= 2) lua_pushvalue(L, 2); else lua_pushnil(L);
    lua_pushliteral(L, "t");  // binary chunks are refused whatever the script asks
    int args = 3;
    // Lua's load tells a missing environment from a nil one, which would leave the chunk without
    // globals, so the fourth argument is passed on just when the script gave one.
    if (n >= 4) {
        lua_pushvalue(L, 4);
        ++args;
    }
    lua_call(L, args, LUA_MULTRET);
    // lua_call consumes the function and its arguments, so what stands above the first n slots is
    // the result: the compiled chunk, or nil and a message.
    return lua_gettop(L) - n;
}

// ---- pcall and xpcall that do not hold a stopped script

bool ending(lua_State* L, int status) {
    PlayContext& c = PlayContext::of(L);
    if (status == LUA_ERRMEM) c.outOfMemory = true;
    return c.ending();
}

int safePcall(lua_State* L) {
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        // The error object is still on top and is raised again as it is; an enclosing pcall or
        // xpcall makes the same test and passes it on.
        if (ending(L, status)) return lua_error(L);
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    // The function and its arguments are gone, so the results begin at slot 1: for a function
    // returning 10 and 20, the stack 10, 20, true becomes true, 10, 20.
    lua_insert(L, 1);
    return lua_gettop(L);
}

// lua_pcall wants the handler at a known index below the function, so the first two arguments
// trade places: f, h, a, b becomes h, f, a, b, and n - 2 = 2 arguments are passed.
int safeXpcall(lua_State* L) {
    int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 1);  // function
    lua_copy(L, 2, 1);    // handler to 1
    lua_replace(L, 2);    // function to 2
    int status = lua_pcall(L, n - 2, LUA_MULTRET, 1);
    if (status != LUA_OK) {
        // The test goes by the status and the play's context, not by the error object, which the
        // script's handler may have replaced.
        if (ending(L, status)) return lua_error(L);
        lua_pushboolean(L, 0);
        lua_replace(L, 1);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// ---- what the sandbox leaves out: each says so when called

int refuse(lua_State* L) { return luaL_error(L, "%s is not available to scripts", lua_tostring(L, lua_upvalueindex(1))); }

void pushRefusal(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_pushcclosure(L, refuse, 1);
}

// A library's field the sandbox lacks (io.open, os.execute): a function that
// refuses. Upvalue 1: the library's name.
int refusedField(lua_State* L) {
    luaL_tolstring(L, 2, nullptr);
    lua_pushfstring(L, "%s.%s", lua_tostring(L, lua_upvalueindex(1)), lua_tostring(L, -1));
    lua_pushcclosure(L, refuse, 1);
    return 1;
}

// Gives the table on top a metatable whose every missing field refuses.
void refuseMissingFields(lua_State* L, const char* library) {
    lua_createtable(L, 0, 2);
    lua_pushstring(L, library);
    lua_pushcclosure(L, refusedField, 1);
    lua_setfield(L, -2, "__index");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
}

// ---- finalizers under the limits
//
// Lua runs a __gc metamethod with the hooks off, so a finalizer that loops
// would run past every limit. The sandbox's setmetatable therefore never
// lets Lua finalize a script's table: it takes the metatable's __gc away and
// ties a guard to the table (the value of the table in a table of weak
// keys, so the guard goes when the table goes); the guard's own finalizer
// runs the script's one in a fresh thread, which has the hook.

const char kGuards = 0;      // registry: table -> guard (weak keys)
const char kFinalizers = 0;  // registry: metatable -> the __gc taken from it (weak keys)
const char* const kGuardType = "host.FinalizerGuard";

void pushWeakKeyed(lua_State* L, const void* key) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

int runGuardedFinalizer(lua_State* L) {
    lua_State* co = lua_newthread(L);  // it takes the hook of this one
    lua_getiuservalue(L, 1, 2);  // the finalizer
    lua_getiuservalue(L, 1, 1);  // its table
    lua_xmove(L, co, 2);
    int results = 0;
    lua_resume(co, L, 1, &results);  // an error ends the finalizer, as Lua's own would
    return 0;
}

int guardedSetmetatable(lua_State* L) {
    // upvalue 1: Lua's own setmetatable
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 0);
    if (!lua_istable(L, 2)) {  // the metatable taken away: so is its finalizer
        pushWeakKeyed(L, &kGuards);
        lua_pushvalue(L, 1);
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_settop(L, 1);
        return 1;
    }
    pushWeakKeyed(L, &kFinalizers);  // 3
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, 2) != LUA_TNIL) {  // 4: taken from the metatable, kept for every table it is set on
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 4);
        lua_rawset(L, 3);
        lua_pushliteral(L, "__gc");
        lua_pushnil(L);
        lua_rawset(L, 2);
    }
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    lua_rawget(L, 3);  // 4: the table's finalizer, if its metatable had one
    if (lua_isfunction(L, 4)) {
        pushWeakKeyed(L, &kGuards);  // 5
        lua_pushvalue(L, 1);
        lua_newuserdatauv(L, 0, 2);
        luaL_setmetatable(L, kGuardType);
        lua_pushvalue(L, 1);
        lua_setiuservalue(L, -2, 1);
        lua_pushvalue(L, 4);
        lua_setiuservalue(L, -2, 2);
        lua_rawset(L, 5);
    }
    lua_settop(L, 1);
    return 1;
}

// ---- print

int hostPrint(lua_State* L) {
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        luaL_tolstring(L, i, nullptr);
        if (i > 1) luaL_addchar(&b, '\t');
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    PlayContext::of(L).host.printLine(lua_tostring(L, -1));
    return 0;
}

// ---- os on the host's clock

long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end. 1970-01-01 becomes year
    // 1969: era 4, year 369 of the era, day 306 of the year, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division rounds toward zero; taking 399 off a negative year makes it round down, so yoe
    // stays within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

lua_Integer field(lua_State* L, const char* key, lua_Integer def, bool required) {
    int t = lua_getfield(L, 1, key);
    lua_Integer v = def;
    if (t == LUA_TNUMBER && lua_isinteger(L, -1)) {
        v = lua_tointeger(L, -1);
    } else if (t != LUA_TNIL || required) {
        return luaL_error(L, "field '%s' of the date must be a whole number", key);
    }
    lua_pop(L, 1);
    // The bound keeps osTime's sums far inside 64 bits: a million years is about 3.2e13 seconds.
    if (v < -1000000 || v > 1000000) return luaL_error(L, "field '%s' of the date is out of range", key);
    return v;
}

int osTime(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushinteger(L, hostEpochSeconds(L));
        return 1;
    }
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_Integer year = field(L, "year", 0, true), month = field(L, "month", 0, true),
                day = field(L, "day", 0, true), hour = field(L, "hour", 12, false), min = field(L, "min", 0, false),
                sec = field(L, "sec", 0, false);
    // Months out of 1..12 carry into the year, as Lua's own os.time does.
    lua_Integer m0 = month - 1;
    // Both branches divide rounding down. Month 14 of 2024 gives m0 = 13, so 2025 and m0 = 1
    // (February); month 0 gives m0 = -1, so December of the year before.
    year += m0 >= 0 ? m0 / 12 : (m0 - 11) / 12;
    m0 -= (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12) * 12;
    // The day is added to the first of the month, so one outside the month carries over: day 0 of
    // March is the last day of February.
    long long days = daysFromCivil(year, static_cast<unsigned>(m0 + 1), 1) + (day - 1);
    lua_pushinteger(L, days * 86400 + hour * 3600 + min * 60 + sec);
    return 1;
}

// The conversions osDate lets through to strftime, whose behaviour for an unknown one is
// undefined.
const char* const kConversions = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";

int osDate(lua_State* L) {
    size_t len = 0;
    const char* fmt = luaL_optlstring(L, 1, "%c", &len);
    lua_Integer t = lua_isnoneornil(L, 2) ? hostEpochSeconds(L) : luaL_checkinteger(L, 2);
    // The mark for UTC is skipped and changes nothing: the host's seconds already hold local time
    // as if it were UTC, so gmtime_r serves both forms.
    if (*fmt == '!') ++fmt, --len;
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return luaL_error(L, "the time %I cannot be shown as a date", t);
    if (std::strncmp(fmt, "*t", 2) == 0) {
        lua_createtable(L, 0, 9);
        const std::pair<const char*, int> parts[] = {{"year", tm.tm_year + 1900}, {"month", tm.tm_mon + 1},
                                                     {"day", tm.tm_mday},         {"hour", tm.tm_hour},
                                                     {"min", tm.tm_min},          {"sec", tm.tm_sec},
                                                     {"wday", tm.tm_wday + 1},    {"yday", tm.tm_yday + 1}};
        for (auto& [k, v] : parts) {
            lua_pushinteger(L, v);
            lua_setfield(L, -2, k);
        }
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "isdst");
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    const char* end = fmt + len;
    for (const char* p = fmt; p < end; ++p) {
        if (*p != '%') {
            luaL_addchar(&b, *p);
            continue;
        }
        char spec[4] = {'%', 0, 0, 0};
        const char* c = p + 1;
        if (c < end && (*c == 'E' || *c == 'O')) spec[1] = *c++;
        // strchr also finds the string's terminating zero, so a zero byte in the format needs its
        // own test.
        if (c >= end || !*c || !std::strchr(kConversions, *c)) {
            lua_pushlstring(L, p + 1, static_cast<size_t>((c < end ? c + 1 : end) - (p + 1)));
            return luaL_error(L, "invalid conversion specifier '%%%s'", lua_tostring(L, -1));
        }
        spec[spec[1] ? 2 : 1] = *c;
        char out[256];
        // One conversion is formatted at a time. strftime returns 0 when the text is empty or does
        // not fit, and then nothing is added.
        size_t n = std::strftime(out, sizeof out, spec, &tm);
        luaL_addlstring(&b, out, n);
        p = c;
    }
    luaL_pushresult(&b);
    return 1;
}

int osClock(lua_State* L) {
    PlayContext& c = PlayContext::of(L);
    // A run on a fixed clock is repeatable: no time passes.
    lua_pushnumber(L, c.host.clock().timeFixed() ? 0.0 : c.runningSeconds());
    return 1;
}

void require(lua_State* L, const char* name, lua_CFunction open) {
    luaL_requiref(L, name, open, 1);
    lua_pop(L, 1);
}

}  // namespace

long long hostEpochSeconds(lua_State* L) {
    const Clock& clock = PlayContext::of(L).host.clock();
    Date d = clock.Today();
    TimeOfDay t = clock.Time();
    return daysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) * 86400 +
           t.hours * 3600 + t.minutes * 60 + t.seconds;
}

int openSandbox(lua_State* L) {
    require(L, LUA_GNAME, luaopen_base);
    require(L, LUA_TABLIBNAME, luaopen_table);
    require(L, LUA_STRLIBNAME, luaopen_string);
    require(L, LUA_MATHLIBNAME, luaopen_math);
    require(L, LUA_UTF8LIBNAME, luaopen_utf8);
    // luaL_requiref keeps the libraries in package.loaded; the sandbox has no package.
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);

    for (const char* name : {"dofile", "loadfile", "require"}) {
        pushRefusal(L, name);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, LUA_STRLIBNAME);
    pushRefusal(L, "string.dump");
    lua_setfield(L, -2, "dump");
    replacePatternFunctions(L);
    lua_pop(L, 1);
    for (const char* library : {"io", "package", "debug"}) {
        lua_newtable(L);
        refuseMissingFields(L, library);
        lua_setglobal(L, library);
    }

    luaL_newmetatable(L, kGuardType);
    lua_pushcfunction(L, runGuardedFinalizer);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_getglobal(L, "setmetatable");
    lua_pushcclosure(L, guardedSetmetatable, 1);
    lua_setglobal(L, "setmetatable");

    lua_getglobal(L, "load");
    lua_pushcclosure(L, safeLoad, 1);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, safePcall);
    lua_setglobal(L, "pcall");
    lua_pushcfunction(L, safeXpcall);
    lua_setglobal(L, "xpcall");
    lua_pushcfunction(L, hostPrint);
    lua_setglobal(L, "print");

    const luaL_Reg os[] = {{"time", osTime}, {"date", osDate}, {"clock", osClock}, {nullptr, nullptr}};
    luaL_newlib(L, os);
    refuseMissingFields(L, "os");
    lua_setglobal(L, "os");

    openValueTypes(L);
    return 0;
}

}  // namespace host::script
