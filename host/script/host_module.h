// The `host` module a user's script sees: the host's operations in Lua's
// manner. Operations that can fail give false (or nil) and the reason;
// wrong arguments and misuse raise an error with the script's file and line.
//
//   msgInfo(title, text)           msgQuestion(title, text) -> "ja"|"nein"
//   openForm(name, "run"|"design") -> form (form:wait() -> value, form:close()) | nil, reason
//   openReport(name, "run"|"design"), openTable(name), executeQBEFile(name) -> true | false, reason
//   play(name) -> true, value | false, reason
//   query(text, vars) -> rows (each a list of the query's fields) | nil, reason
//   aliasPath(name) -> path ("" when undefined)
//   addAlias(name, path) -> true | false, reason (an alias is never replaced)
//   isFile(name) -> boolean        listFiles(pattern) -> list of file names
//   trace(text)                    format(value, formatName) -> text | nil, reason
//   tcursor(name) -> cursor | nil, reason (see tcursor_object.h)
//   library(name) -> what the library returned (see library_loader.h)
//   date(y, m, d), time(h, m, s), today(), now() -> the host's Date and Time values
#pragma once

#include <lua.hpp>

namespace host::script {

// Makes the global `host` (call it from a protected Lua function).
void openHostModule(lua_State* L);

}  // namespace host::script
