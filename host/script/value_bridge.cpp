// The mapping between host values and Lua values, and the Date and Time
// object types. Functions called from Lua keep no C++ object alive across a
// call that may raise a Lua error (Lua's errors do not unwind C++ frames).
#include "host/script/value_bridge.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/core/text.h"

namespace host::script {

namespace {

// Converts values in both directions between the host and Lua, and gives scripts Date and Time
// objects they can read, compare and print but not change. Each object is a full userdata holding
// a plain struct, and its metatable, registered under one of these two names, is what identifies
// its kind. openValueTypes has to run first, since pushValue attaches those metatables by name and
// toDate and toTime recognise objects by them. Host values leave through pushValue; script values
// come back through toValue, which reports a failure as a Result instead of raising.
const char* const kDateType = "host.Date";
const char* const kTimeType = "host.Time";


// Raises a Lua type error on a mismatch, so the result is never null. Nothing ties T to the type
// name: the caller must pair them correctly.
template <class T>
T* checkOf(lua_State* L, int index, const char* type) {
    return static_cast<T*>(luaL_checkudata(L, index, type));
}

// An unknown key raises instead of giving nil, so a misspelt field name shows at once.
int dateIndex(lua_State* L) {
    const Date* d = checkOf<Date>(L, 1, kDateType);
    const char* k = luaL_checkstring(L, 2);
    if (!std::strcmp(k, "year")) return lua_pushinteger(L, d->year), 1;
    if (!std::strcmp(k, "month")) return lua_pushinteger(L, d->month), 1;
    if (!std::strcmp(k, "day")) return lua_pushinteger(L, d->day), 1;
    return luaL_error(L, "a date has no field '%s'", k);
}

int timeIndex(lua_State* L) {
    const TimeOfDay* t = checkOf<TimeOfDay>(L, 1, kTimeType);
    const char* k = luaL_checkstring(L, 2);
    if (!std::strcmp(k, "hours")) return lua_pushinteger(L, t->hours), 1;
    if (!std::strcmp(k, "minutes")) return lua_pushinteger(L, t->minutes), 1;
    if (!std::strcmp(k, "seconds")) return lua_pushinteger(L, t->seconds), 1;
    return luaL_error(L, "a time has no field '%s'", k);
}

// Packs the parts so that plain integer order is calendar order: 2024-03-15 becomes 20240315.
long dateKey(const Date& d) { return (static_cast<long>(d.year) * 100 + d.month) * 100 + d.day; }
// Seconds since midnight: 13:05:09 becomes 47109.
long timeKey(const TimeOfDay& t) { return (static_cast<long>(t.hours) * 60 + t.minutes) * 60 + t.seconds; }

// Two operands of one kind, as a pair of ordering keys; raises for mixed kinds.
void keysOf(lua_State* L, long* a, long* b) {
    if (const Date* x = toDate(L, 1)) {
        const Date* y = toDate(L, 2);
        // luaL_error does not return, so y is non-null below.
        if (!y) luaL_error(L, "a date compares only with a date");
        *a = dateKey(*x);
        *b = dateKey(*y);
        return;
    }
    const TimeOfDay* x = toTime(L, 1);
    const TimeOfDay* y = toTime(L, 2);
    if (!x || !y) luaL_error(L, "a time compares only with a time");
    *a = timeKey(*x);
    *b = timeKey(*y);
}

// Unlike the ordering operators, a date compared with a time is simply unequal and raises nothing.
// Lua does not consult this for table keys, so two equal dates are still two different keys.
int valueEq(lua_State* L) {
    if (toDate(L, 1) && toDate(L, 2)) return lua_pushboolean(L, dateKey(*toDate(L, 1)) == dateKey(*toDate(L, 2))), 1;
    if (toTime(L, 1) && toTime(L, 2)) return lua_pushboolean(L, timeKey(*toTime(L, 1)) == timeKey(*toTime(L, 2))), 1;
    lua_pushboolean(L, 0);
    return 1;
}

int valueLt(lua_State* L) {
    long a = 0, b = 0;
    keysOf(L, &a, &b);
    lua_pushboolean(L, a < b);
    return 1;
}

// Lua turns a > b and a >= b into these operators with the operands swapped, so __lt and __le
// cover all four.
int valueLe(lua_State* L) {
    long a = 0, b = 0;
    keysOf(L, &a, &b);
    lua_pushboolean(L, a <= b);
    return 1;
}

int valueToString(lua_State* L) {
    char buf[32];
    if (const Date* d = toDate(L, 1))
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d->year, d->month, d->day);
    else if (const TimeOfDay* t = toTime(L, 1))
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t->hours, t->minutes, t->seconds);
    else
        return luaL_error(L, "not a date or time");
    lua_pushstring(L, buf);
    return 1;
}

// No __newindex is set, so assigning to a field of a date or time raises in Lua.
void makeType(lua_State* L, const char* name, lua_CFunction index) {
    luaL_newmetatable(L, name);
    const luaL_Reg methods[] = {{"__index", index},   {"__eq", valueEq},        {"__lt", valueLt},
                                {"__le", valueLe},    {"__tostring", valueToString}, {nullptr, nullptr}};
    luaL_setfuncs(L, methods, 0);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__name");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");  // scripts cannot reach or change it
    lua_pop(L, 1);
}

}  // namespace

void openValueTypes(lua_State* L) {
    makeType(L, kDateType, dateIndex);
    makeType(L, kTimeType, timeIndex);
}

// Null for any other type, without raising. The pointer is into Lua's own memory and holds only
// while the userdata is reachable.
const Date* toDate(lua_State* L, int index) { return static_cast<const Date*>(luaL_testudata(L, index, kDateType)); }

const TimeOfDay* toTime(lua_State* L, int index) {
    return static_cast<const TimeOfDay*>(luaL_testudata(L, index, kTimeType));
}

// Leaves exactly one value on the stack. Text, dates and times allocate, so those cases may raise
// a memory error.
void pushValue(lua_State* L, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Blank:
        case Value::Kind::Undefined: lua_pushnil(L); return;
        case Value::Kind::Logical: lua_pushboolean(L, v.asLogical()); return;
        case Value::Kind::SmallInt: lua_pushinteger(L, v.asSmallInt()); return;
        case Value::Kind::LongInt: lua_pushinteger(L, v.asLongInt()); return;
        case Value::Kind::Number: lua_pushnumber(L, v.asNumber()); return;
        case Value::Kind::String: lua_pushlstring(L, v.asString().data(), v.asString().size()); return;
        case Value::Kind::Date: {
            auto* d = static_cast<Date*>(lua_newuserdatauv(L, sizeof(Date), 0));
            *d = v.asDate();
            luaL_setmetatable(L, kDateType);
            return;
        }
        case Value::Kind::Time: {
            auto* t = static_cast<TimeOfDay*>(lua_newuserdatauv(L, sizeof(TimeOfDay), 0));
            *t = v.asTime();
            luaL_setmetatable(L, kTimeType);
            return;
        }
    }
    // Reached only by a kind the switch does not name; it keeps the one-value promise.
    lua_pushnil(L);
}

Result<Value> toValue(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
        // A missing argument counts the same as nil.
        case LUA_TNONE: return Value();
        case LUA_TBOOLEAN: return Value(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER: {
            if (lua_isinteger(L, index)) {
                lua_Integer i = lua_tointeger(L, index);
                // The narrowest integer kind that fits is chosen.
                if (i >= std::numeric_limits<SmallInt>::min() && i <= std::numeric_limits<SmallInt>::max())
                    return Value(static_cast<SmallInt>(i));
                if (i >= std::numeric_limits<LongInt>::min() && i <= std::numeric_limits<LongInt>::max())
                    return Value(static_cast<LongInt>(i));
                // A double holds every integer only up to 2^53; beyond that, low digits may be
                // rounded.
                return Value(static_cast<double>(i));
            }
            return Value(static_cast<double>(lua_tonumber(L, index)));
        }
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            std::string_view text(s, n);
            // The length comes from Lua, so embedded zero bytes are kept. Lua strings may hold
            // arbitrary bytes, hence the check before one becomes a host value.
            if (!isValidUtf8(text)) return fail("the text is not valid UTF-8");
            return Value(std::string(text));
        }
        case LUA_TUSERDATA:
            // The struct is copied out, so the value does not depend on the userdata's lifetime.
            if (const Date* d = toDate(L, index)) return Value(*d);
            if (const TimeOfDay* t = toTime(L, index)) return Value(*t);
            return fail("a host object has no value of its own");
        default: break;
    }
    return fail(std::string("a ") + lua_typename(L, lua_type(L, index)) + " has no host value");
}

int luaMakeDate(lua_State* L) {
    lua_Integer y = luaL_checkinteger(L, 1), m = luaL_checkinteger(L, 2), d = luaL_checkinteger(L, 3);
    if (!isValidDate(y, m, d)) return luaL_error(L, "there is no date %d-%d-%d", (int)y, (int)m, (int)d);
    pushValue(L, Value(Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)}));
    return 1;
}

int luaMakeTime(lua_State* L) {
    // Seconds may be left out: 9, 30 gives 09:30:00. The range test below runs on the full Lua
    // integers, before the casts to int could fold a huge number into range.
    lua_Integer h = luaL_checkinteger(L, 1), m = luaL_checkinteger(L, 2), s = luaL_optinteger(L, 3, 0);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return luaL_error(L, "there is no time %d:%d:%d", (int)h, (int)m, (int)s);
    pushValue(L, Value(TimeOfDay{static_cast<int>(h), static_cast<int>(m), static_cast<int>(s)}));
    return 1;
}

}  // namespace host::script
