// The mapping between host values and Lua values, as a table of cases: a
// Lua expression and the host value it gives, and host values that go to Lua
// and come back unchanged.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "host/script/value_bridge.h"

using namespace host;

namespace {

// Owns one Lua state with the host's value types opened. Don't copy it: the destructor closes L,
// and a copy would close it again.
struct State {
    lua_State* L = luaL_newstate();
    State() {
        luaL_openlibs(L);
        host::script::openValueTypes(L);
        // The case expressions call these two as the globals `date` and `time`.
        lua_register(L, "date", host::script::luaMakeDate);
        lua_register(L, "time", host::script::luaMakeTime);
    }
    ~State() { lua_close(L); }
    // The host value of a Lua expression, or the reason it has none.
    Result<Value> eval(const std::string& expr) {
        // Prefixing "return " turns the expression into a chunk that leaves its value on the
        // stack. Syntax errors and errors raised while it runs both come back as a failed Result
        // with Lua's message.
        if (luaL_dostring(L, ("return " + expr).c_str()) != LUA_OK) return fail(lua_tostring(L, -1));
        Result<Value> v = host::script::toValue(L, -1);
        // The stack is cleared only after the conversion, since toValue reads the value from it.
        lua_settop(L, 0);
        return v;
    }
};

struct LuaToHost {
    const char* lua;
    Value expected;
};

// An integer takes the narrowest type that holds it: 32767 is a SmallInt, 32768 a LongInt, and
// 2147483648, one past the 32-bit range, a Number. math.mininteger is -2^63, a power of two, so
// the double holds it exactly.
const LuaToHost kLuaToHost[] = {
    {"nil", Value()},
    {"true", Value(true)},
    {"false", Value(false)},
    {"0", Value(SmallInt(0))},
    {"-32768", Value(SmallInt(-32768))},
    {"32767", Value(SmallInt(32767))},
    {"32768", Value(LongInt(32768))},
    {"-32769", Value(LongInt(-32769))},
    {"2147483647", Value(LongInt(2147483647))},
    {"2147483648", Value(2147483648.0)},
    {"math.mininteger", Value(-9223372036854775808.0)},
    {"2.5", Value(2.5)},
    {"3.0", Value(3.0)},  // a float stays a Number, whole or not
    {"1/0", Value(1.0 / 0.0)},
    {"''", Value("")},
    {"'Grüße'", Value("Grüße")},
    {"date(2024, 2, 29)", Value(Date{2024, 2, 29})},
    {"time(23, 59, 58)", Value(TimeOfDay{23, 59, 58})},
    {"time(7, 5)", Value(TimeOfDay{7, 5, 0})},
};

TEST(ScriptValues, LuaValuesBecomeHostValues) {
    State s;
    for (const auto& c : kLuaToHost) {
        Result<Value> v = s.eval(c.lua);
        ASSERT_TRUE(v) << c.lua << ": " << v.reason();
        EXPECT_EQ(c.expected, *v) << c.lua;
    }
}

// eval also fails when the Lua code itself is wrong, so the reason is compared too, which shows
// that the conversion refused the value. The escapes \xff\xfe are decoded by Lua into two bytes
// that never occur in UTF-8.
TEST(ScriptValues, ValuesWithoutAHostValueAreRefusedWithAReason) {
    State s;
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "a table has no host value"},
        {"print", "a function has no host value"},
        {"'\\xff\\xfe'", "the text is not valid UTF-8"},
        {"io.stdout", "a host object has no value of its own"},
    };
    for (auto& [lua, why] : cases) {
        Result<Value> v = s.eval(lua);
        ASSERT_FALSE(v) << lua;
        EXPECT_EQ(why, v.reason()) << lua;
    }
}

TEST(ScriptValues, HostValuesGoToLuaAndComeBackUnchanged) {
    State s;
    const std::pair<Value, const char*> cases[] = {
        {Value(), "nil"},
        {Value::undefined(), "nil"},
        {Value(true), "boolean"},
        {Value(SmallInt(-7)), "number"},
        {Value(LongInt(100000)), "number"},
        {Value(0.25), "number"},
        {Value("Ada Lovelace"), "string"},
        {Value(Date{1843, 7, 1}), "host.Date"},
        {Value(TimeOfDay{9, 5, 7}), "host.Time"},
    };
    for (auto& [v, type] : cases) {
        host::script::pushValue(s.L, v);
        std::string t = luaL_typename(s.L, -1);
        // luaL_typename says just "userdata" for dates and times, so their name is read from the
        // metatable's __name. luaL_getmetafield pushes the field when it finds one; the pop puts
        // the value under test back at -1 for toValue.
        if (lua_type(s.L, -1) == LUA_TUSERDATA && luaL_getmetafield(s.L, -1, "__name")) {
            t = lua_tostring(s.L, -1);
            lua_pop(s.L, 1);
        }
        EXPECT_EQ(type, t) << plainText(v);
        Result<Value> back = host::script::toValue(s.L, -1);
        ASSERT_TRUE(back);
        // Lua has a single nil for both blank and undefined, so an undefined value comes back
        // blank.
        EXPECT_EQ(v.isUndefined() ? Value() : v, *back) << plainText(v);
        lua_settop(s.L, 0);
    }
}

// Comparing a date with a time for equality gives false, whereas ordering them with < is an error
// and stands in the second list. Years are padded to four digits, so 987 prints as 0987.
TEST(ScriptValues, DatesAndTimesHaveFieldsComparisonsAndText) {
    State s;
    const std::pair<const char*, Value> cases[] = {
        {"date(2024, 3, 7).year", Value(SmallInt(2024))},
        {"date(2024, 3, 7).month", Value(SmallInt(3))},
        {"time(9, 5, 7).seconds", Value(SmallInt(7))},
        {"tostring(date(987, 3, 7))", Value("0987-03-07")},
        {"tostring(time(9, 5, 7))", Value("09:05:07")},
        {"date(2024, 3, 7) == date(2024, 3, 7)", Value(true)},
        {"date(2024, 3, 7) < date(2024, 3, 8)", Value(true)},
        {"date(2025, 1, 1) <= date(2024, 12, 31)", Value(false)},
        {"time(9, 0, 0) < time(10, 0, 0)", Value(true)},
        {"date(2024, 3, 7) == time(1, 2, 3)", Value(false)},
    };
    for (auto& [lua, expected] : cases) {
        Result<Value> v = s.eval(lua);
        ASSERT_TRUE(v) << lua << ": " << v.reason();
        EXPECT_EQ(expected, *v) << lua;
    }
    // 2023 is no leap year, so it has no 29 February; month 13 and hour 24 are each one past the
    // end of their range; and a date has no `hours` field.
    const char* errors[] = {"date(2023, 2, 29)", "date(2024, 13, 1)", "time(24, 0, 0)", "date(2024, 1, 1) < time(1, 0, 0)",
                            "date(2024, 1, 1).hours"};
    for (const char* lua : errors) EXPECT_FALSE(s.eval(lua)) << lua;
}

}  // namespace
