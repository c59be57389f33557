// host.tcursor(name): the host's TCursor as a Lua object.
//
//   c:locate(field, value), c:locatePattern(field, pattern) -> found
//   c:home(), c:last(), c:next() -> moved       c:nRecords(), c:recNo()
//   for c in c:records() do ... end             a scan from the first record
//   c:edit(), c:insertAfterRecord() -> ok       c:endEdit(), c:deleteRecord() -> true | false, reason
//   c.fields.Name, c.fields["Name"] = value     fields by name (raise for a field the table lacks)
//   c:close()                                   also at the end of the script, failed or not
//
// Closing posts a record still being edited; one that cannot be posted is
// dropped, as a table view does on closing.
#pragma once

#include <lua.hpp>

namespace host::script {

void openTCursorType(lua_State* L);
int luaOpenTCursor(lua_State* L);

}  // namespace host::script
