// The host's values in Lua and back:
//   blank            <-> nil (undefined also becomes nil)
//   Logical          <-> boolean
//   SmallInt/LongInt <-> integer; an integer becomes SmallInt or LongInt by
//                        its range, a larger one a Number
//   Number           <-> float
//   String           <-> string (UTF-8; a Lua string that is not valid UTF-8
//                        has no host value)
//   Date, Time       <-> host.Date / host.Time objects: fields year, month,
//                        day / hours, minutes, seconds; ==, <, <= between two
//                        of a kind; tostring gives YYYY-MM-DD / HH:MM:SS
// Tables, functions and other objects have no host value.
#pragma once

#include <lua.hpp>

#include "host/core/result.h"
#include "host/core/value.h"

namespace host::script {

// Pushes the Lua form of a host value (it may raise Lua's memory error).
void pushValue(lua_State* L, const Value& v);

// The host value of the Lua value at `index`, or why it has none.
Result<Value> toValue(lua_State* L, int index);

// A Date or Time object's value at `index`, or null.
const Date* toDate(lua_State* L, int index);
const TimeOfDay* toTime(lua_State* L, int index);

// Makes the Date and Time object types known to the state (their
// metatables); call it once when the state is set up.
void openValueTypes(lua_State* L);

// host.date(year, month, day) and host.time(hours, minutes, seconds).
int luaMakeDate(lua_State* L);
int luaMakeTime(lua_State* L);

}  // namespace host::script
