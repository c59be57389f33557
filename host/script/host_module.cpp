// The host module's functions and the form object that openForm gives.
// Each is a thin binding of the runtime's operation; see host_module.h.
#include "host/script/host_module.h"

#include <algorithm>
#include <memory>

#include "host/core/replace_file.h"
#include "host/core/text.h"
#include "host/core/whole_file.h"
#include "host/data/filesystem.h"
#include "host/data/host_names.h"
#include "host/data/pattern.h"
#include "host/data/server/server_names.h"
#include "host/data/server/server_path.h"
#include "host/query/qbe_syntax.h"
#include "host/query/query.h"
#include "host/script/host_call.h"
#include "host/script/library_loader.h"
#include "host/script/play_context.h"
#include "host/script/script_work.h"
#include "host/script/tcursor_object.h"
#include "host/script/value_bridge.h"

namespace host::script {

namespace fs = std::filesystem;

namespace {

// Names the form metatable in the registry. openHostModule makes it, openForm attaches it and
// luaL_checkudata compares against it, so all of them must use this one constant.
const char* const kFormType = "host.Form";

ScriptHost& hostOf(lua_State* L) { return PlayContext::of(L).host; }

// Copies by length, so zero bytes inside the text survive. The callers check the argument before
// they enter hostCall, because a failed check jumps out without running destructors; by the time
// this runs inside the work, the argument is known to be a text.
std::string arg(lua_State* L, int i) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, i, &n);
    return std::string(s, n);
}

OpenMode modeArg(lua_State* L, int i) {
    const char* m = luaL_optstring(L, i, "run");
    if (std::string_view(m) == "design") return OpenMode::Design;
    if (std::string_view(m) != "run") luaL_argerror(L, i, "the mode is \"run\" or \"design\"");
    return OpenMode::Run;
}

// Gives the number of results pushed: 1 for true, 2 for false and the reason. The caller builds
// `why` in either case, but it is used only on failure.
int pushBool(lua_State* L, bool ok, const std::string& why) {
    if (ok) return lua_pushboolean(L, 1), 1;
    return failAnd(L, why);
}

int pushResult(lua_State* L, const Result<>& r) { return pushBool(L, r.ok(), r ? std::string() : r.reason()); }

// The tables named in a query's text, each checked as the script's own name.
Result<> tablesMayBeReached(lua_State* L, const std::string& text) {
    auto parsed = query::parseQueryText(text);
    if (!parsed) return {};  // the query gives its own reason
    for (const query::Block& block : parsed->blocks)
        HOST_TRY(PlayContext::of(L).mayReach(block.table, data::kTableExt));
    return {};
}

// A saved query's file and the tables it names.
Result<> queryFileMayReach(lua_State* L, const std::string& name) {
    HOST_TRY(PlayContext::of(L).mayReach(name, data::kQueryExt));
    auto file = hostOf(L).resolve(name, data::kQueryExt);
    if (!file) return {};
    FileText read = readWholeFile(*file);
    return read ? tablesMayBeReached(L, read.text) : Result<>();
}

// What a query the script runs may take: the script's remaining time and
// memory, and its Stop.
query::QueryLimits limitsOf(lua_State* L) {
    PlayContext& c = PlayContext::of(L);
    query::QueryLimits limits;
    limits.deadline = c.budget.deadline();
    limits.memoryBytes = c.budget.memoryLeft();
    limits.interrupted = [&c] { return c.mustStop(); };
    return limits;
}

// A query stopped by the script's limits ends the script as its own steps
// would: out of memory, or with the reason its time ran out (hostCall
// raises that). Gives true when the script ends.
bool endsTheScript(lua_State* L, const Result<>& done) {
    if (done || done.kind() != FailureKind::Cancelled) return false;
    PlayContext& c = PlayContext::of(L);
    if (done.reason() == "the query ran out of memory") c.outOfMemory = true;
    if (done.reason() == "the query ran out of time" && c.budget.timeout > 0) c.budget.timeRanOut();
    return c.mustStop() || c.outOfMemory;
}

std::string endingReason(lua_State* L, const Result<>& done) {
    const std::string& stopped = PlayContext::of(L).budget.stopReason;
    return stopped.empty() ? done.reason() : stopped;
}

// ---- messages

int msgInfo(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    return hostCall(L, [&] {
        UserWait wait(L);
        hostOf(L).msgInfo(arg(L, 1), arg(L, 2));
        return 0;
    });
}

int msgQuestion(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    return hostCall(L, [&] {
        std::string answer;
        {
            UserWait wait(L);
            answer = hostOf(L).msgQuestion(arg(L, 1), arg(L, 2));
        }
        return pushed(L, [&] { lua_pushstring(L, answer.c_str()); });
    });
}

// ---- forms and documents

ScriptForm* formArg(lua_State* L) {
    auto** h = static_cast<ScriptForm**>(luaL_checkudata(L, 1, kFormType));
    if (!*h) luaL_error(L, "the form handle is closed");
    return *h;
}

int formWait(lua_State* L) {
    ScriptForm* h = formArg(L);
    return hostCall(L, [&] {
        Value v;
        {
            UserWait wait(L);
            v = h->wait();
        }
        return pushed(L, [&] { pushValue(L, v); });
    });
}

int formClose(lua_State* L) {
    ScriptForm* h = formArg(L);
    return hostCall(L, [&] {
        h->close();
        return 0;
    });
}

int formIsOpen(lua_State* L) {
    ScriptForm* h = formArg(L);
    lua_pushboolean(L, h->isOpen());
    return 1;
}

int formGc(lua_State* L) {
    auto** h = static_cast<ScriptForm**>(luaL_checkudata(L, 1, kFormType));
    delete *h;  // the form stays open: the handle only lets go of it
    *h = nullptr;
    return 0;
}

int openForm(lua_State* L) {
    luaL_checkstring(L, 1);
    OpenMode mode = modeArg(L, 2);
    auto** slot = static_cast<ScriptForm**>(lua_newuserdatauv(L, sizeof(ScriptForm*), 0));
    *slot = nullptr;
    luaL_setmetatable(L, kFormType);
    return hostCall(L, [&] {
        if (auto reach = PlayContext::of(L).mayReach(arg(L, 1), data::kFormExt); !reach) return nilAnd(L, reach.reason());
        Result<std::unique_ptr<ScriptForm>> opened = fail("the form was not opened");
        {
            UserWait wait(L);  // its open handlers may ask the user
            opened = hostOf(L).openForm(arg(L, 1), mode);
        }
        if (!opened) return nilAnd(L, opened.reason());
        *slot = std::move(opened).value().release();
        return 1;
    });
}

int openReport(lua_State* L) {
    luaL_checkstring(L, 1);
    OpenMode mode = modeArg(L, 2);
    return hostCall(L, [&] {
        if (auto reach = PlayContext::of(L).mayReach(arg(L, 1), data::kReportExt); !reach) return failAnd(L, reach.reason());
        // Reading the report's tables and laying it out is the script's work,
        // on its clock and within its memory.
        Result<> opened;
        {
            ScriptWork limits(L);
            opened = hostOf(L).openReport(arg(L, 1), mode);
        }
        return pushResult(L, opened);
    });
}

int openTable(lua_State* L) {
    luaL_checkstring(L, 1);
    return hostCall(L, [&] {
        if (auto reach = PlayContext::of(L).mayReach(arg(L, 1), data::kTableExt); !reach) return failAnd(L, reach.reason());
        auto opened = hostOf(L).openTableView(arg(L, 1));
        return pushResult(L, opened);
    });
}

// The host's table operations on a table of either kind, by host name:
// emptyTable deletes every record and keeps the structure; packTable removes
// a dBASE file's deleted records for good (the host's own tables hold none),
// refused while a form or table view uses the table.
int tableOperation(lua_State* L, Result<> (ScriptHost::*op)(const std::string&)) {
    luaL_checkstring(L, 1);
    return hostCall(L, [&] {
        if (auto reach = PlayContext::of(L).mayReach(arg(L, 1), data::kTableExt); !reach) return failAnd(L, reach.reason());
        Result<> done;
        {
            ScriptWork limits(L);
            done = (hostOf(L).*op)(arg(L, 1));
        }
        return pushResult(L, done);
    });
}

int emptyTable(lua_State* L) { return tableOperation(L, &ScriptHost::emptyTable); }
int packTable(lua_State* L) { return tableOperation(L, &ScriptHost::packTable); }

int executeQBEFile(lua_State* L) {
    luaL_checkstring(L, 1);
    return hostCall(L, [&] {
        if (auto reach = queryFileMayReach(L, arg(L, 1)); !reach) return failAnd(L, reach.reason());
        auto done = hostOf(L).executeQueryFile(arg(L, 1), limitsOf(L));
        if (endsTheScript(L, done)) return raise(L, endingReason(L, done));
        return pushResult(L, done);
    });
}

int play(lua_State* L) {
    luaL_checkstring(L, 1);
    return hostCall(L, [&] {
        // The played script runs on this one's clock and memory; when it was
        // stopped (the time ran out, the user's Stop) this one ends too, as
        // after every host call (hostCall).
        if (auto reach = PlayContext::of(L).mayReach(arg(L, 1), data::kScriptExt); !reach) return failAnd(L, reach.reason());
        Result<Value> r = hostOf(L).playScript(arg(L, 1));
        if (!r) return failAnd(L, r.reason());
        return pushed(L, [&] {
            lua_pushboolean(L, 1);
            pushValue(L, *r);
        });
    });
}

int query(lua_State* L) {
    luaL_checkstring(L, 1);
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
    return hostCall(L, [&] {
        auto q = query::Query::parse(arg(L, 1));
        if (!q) return nilAnd(L, q.reason());
        if (auto reach = tablesMayBeReached(L, arg(L, 1)); !reach) return nilAnd(L, reach.reason());
        if (lua_istable(L, 2)) {
            lua_pushnil(L);
            while (lua_next(L, 2)) {
                if (lua_type(L, -2) != LUA_TSTRING) return raise(L, "the query's variables are named by texts");
                Result<Value> v = toValue(L, -1);
                if (!v) return raise(L, "the query variable " + std::string(lua_tostring(L, -2)) + ": " + v.reason());
                q->bind(lua_tostring(L, -2), *v);
                lua_pop(L, 1);
            }
        }
        q->setIgnoreCase(hostOf(L).ignoresCase());
        q->setLimits(limitsOf(L));
        auto done = q->executeQBE(hostOf(L).names());
        if (endsTheScript(L, done)) return raise(L, endingReason(L, done));
        if (!done) return nilAnd(L, done.reason());
        const auto& rows = q->answer();
        return pushed(L, [&] {
            lua_createtable(L, static_cast<int>(rows.size()), 0);
            for (size_t i = 0; i < rows.size(); ++i) {
                lua_createtable(L, static_cast<int>(rows[i].size()), 0);
                for (size_t j = 0; j < rows[i].size(); ++j) {
                    pushValue(L, rows[i][j]);
                    lua_rawseti(L, -2, static_cast<lua_Integer>(j + 1));
                }
                lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
            }
        });
    });
}

// ---- aliases and files

int aliasPath(lua_State* L) {
    luaL_checkstring(L, 1);
    return hostCall(L, [&] {
        std::string p = hostOf(L).aliases().getAliasPath(arg(L, 1));
        return pushed(L, [&] { lua_pushlstring(L, p.data(), p.size()); });
    });
}

int addAlias(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    return hostCall(L, [&] {
        std::string name = arg(L, 1);
        // A script adds aliases for the run; it never repoints one (so :util:
        // stays the launcher's), and only to a folder it may reach.
        if (!hostOf(L).aliases().getAliasPath(name).empty())
            return failAnd(L, "the alias " + name + " is defined already");
        // A server is named in the alias file, where its user sees it: a
        // script reaches the servers named there and adds none.
        if (data::server::isServerUri(trim(arg(L, 2))))
            return failAnd(L, "the alias " + name + " names a server: a script adds folders only, servers are named "
                              "in the workspace's alias file");
        fs::path folder = arg(L, 2);
        if (folder.is_relative()) folder = hostOf(L).aliases().base() / folder;
        if (auto reach = PlayContext::of(L).budget.folders.admit(folder, arg(L, 2)); !reach)
            return failAnd(L, reach.reason());
        bool ok = hostOf(L).aliases().addAlias(name, "Standard", arg(L, 2));
        return pushBool(L, ok, "the alias " + name + " cannot be added (empty name or path, or a line break)");
    });
}

int isFile(lua_State* L) {
    luaL_checkstring(L, 1);
    return hostCall(L, [&] {
        if (auto reach = PlayContext::of(L).mayReach(arg(L, 1)); !reach) return failAnd(L, reach.reason());
        lua_pushboolean(L, data::isFile(hostOf(L).names(), arg(L, 1)));
        return 1;
    });
}

// The names of the regular files a mask (":form:*.fsl") matches, in the
// host's order of names.
int listFiles(lua_State* L) {
    luaL_checkstring(L, 1);
    return hostCall(L, [&] {
        std::string mask = arg(L, 1);
        auto cut = mask.find_last_of("\\/");
        if (cut == std::string::npos && mask.size() > 1 && mask[0] == ':') cut = mask.find(':', 1);
        std::string folderName = cut == std::string::npos ? "" : mask.substr(0, cut + 1);
        std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
        std::optional<fs::path> folder =
            folderName.empty() ? std::optional<fs::path>(hostOf(L).names().workingDirectory()) : hostOf(L).resolve(folderName);
        if (!folder) return nilAnd(L, "the folder " + folderName + " cannot be reached");
        if (auto reach = PlayContext::of(L).budget.folders.admit(*folder, folderName.empty() ? mask : folderName); !reach)
            return nilAnd(L, reach.reason());
        std::vector<std::string> names;
        std::error_code ec;
        // A folder of many files, or a long mask, is the script's work too:
        // each name is matched within its time, the names kept within its memory.
        ScriptWork limits(L);
        std::size_t held = 0;
        Result<> going;
        if (data::server::isServerPath(*folder)) {
            // A server's tables are its files.
            auto tables = data::server::tableFileNames(*folder);
            if (!tables) return nilAnd(L, "the folder " + folderName + " cannot be read: " + tables.reason());
            for (const std::string& n : *tables) {
                if (!(going = checkWork(held))) break;
                if (!data::matchesMask(n, pattern)) continue;
                held += sizeof(std::string) + n.capacity();
                names.push_back(n);
            }
        }
        for (auto it = data::server::isServerPath(*folder) ? fs::directory_iterator() : fs::directory_iterator(*folder, ec);
             !ec && it != fs::directory_iterator() && (going = checkWork(held)); it.increment(ec)) {
            std::string n = it->path().filename().string();
            if (isValidUtf8(n) && !isTemporaryName(n) && it->is_regular_file(ec) && data::matchesMask(n, pattern)) {
                held += sizeof(std::string) + n.capacity();
                names.push_back(n);
            }
        }
        if (!going) return nilAnd(L, going.reason());
        if (ec) return nilAnd(L, "the folder " + folder->string() + " cannot be read: " + ec.message());
        std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return textCompare(a, b, true) < 0; });
        return pushed(L, [&] {
            lua_createtable(L, static_cast<int>(names.size()), 0);
            for (size_t i = 0; i < names.size(); ++i) {
                lua_pushlstring(L, names[i].data(), names[i].size());
                lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
            }
        });
    });
}

// ---- tracer, formats, values

int trace(lua_State* L) {
    luaL_checkstring(L, 1);
    return hostCall(L, [&] {
        hostOf(L).tracer().TracerOn();
        hostOf(L).tracer().TracerWrite(arg(L, 1));
        return 0;
    });
}

int format(lua_State* L) {
    luaL_checkany(L, 1);
    luaL_checkstring(L, 2);
    return hostCall(L, [&] {
        Result<Value> v = toValue(L, 1);
        if (!v) return raise(L, v.reason());
        auto text = hostOf(L).formats().format(arg(L, 2), *v);
        if (!text) return nilAnd(L, "the format " + arg(L, 2) + " is unknown or does not fit the value");
        return pushed(L, [&] { lua_pushlstring(L, text->data(), text->size()); });
    });
}

int today(lua_State* L) {
    pushValue(L, Value(hostOf(L).clock().Today()));
    return 1;
}

int now(lua_State* L) {
    pushValue(L, Value(hostOf(L).clock().Time()));
    return 1;
}

}  // namespace

void openHostModule(lua_State* L) {
    luaL_newmetatable(L, kFormType);
    lua_newtable(L);
    const luaL_Reg formMethods[] = {{"wait", formWait}, {"close", formClose}, {"isOpen", formIsOpen}, {nullptr, nullptr}};
    luaL_setfuncs(L, formMethods, 0);
    // With the methods under __index, form:wait() finds them. formGc is set on the metatable
    // itself and so is not among the methods.
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, formGc);
    lua_setfield(L, -2, "__gc");
    // Makes getmetatable(form) give false instead of the metatable, so a script cannot get at __gc
    // that way.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    // Pops only the stack's copy; the registry keeps the metatable under kFormType.
    lua_pop(L, 1);
    openTCursorType(L);

    const luaL_Reg functions[] = {
        {"msgInfo", msgInfo},       {"msgQuestion", msgQuestion},   {"openForm", openForm},
        {"openReport", openReport}, {"openTable", openTable},       {"play", play},
        {"executeQBEFile", executeQBEFile}, {"query", query},       {"aliasPath", aliasPath},
        {"addAlias", addAlias},     {"isFile", isFile},             {"listFiles", listFiles},
        {"trace", trace},           {"format", format},             {"tcursor", luaOpenTCursor},
        {"library", luaLibrary},    {"date", luaMakeDate},          {"time", luaMakeTime},
        {"today", today},           {"now", now},                   {"emptyTable", emptyTable},
        {"packTable", packTable},   {nullptr, nullptr}};
    // luaL_newlib sizes the table from the array's length, so `functions` must stay a true array,
    // not a pointer, and end with the null pair.
    luaL_newlib(L, functions);
    lua_setglobal(L, "host");
}

}  // namespace host::script
