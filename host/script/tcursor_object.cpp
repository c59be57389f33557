// The TCursor object of the host module. A cursor is a userdata holding the
// host's TCursor (on the heap, let go of when the cursor is collected) and,
// as its second user value, its name; its `fields` is a second userdata that
// reads and writes the current record's fields by name, so that a field
// named like a method (Close, Edit) never hides one. The fields hold the
// cursor as their user value and its slot's address, so that a read of a
// field reaches the TCursor without a look-up. A cursor closed or
// collected (a finalizer may still reach it) answers every call with "the
// cursor on NAME is closed".
#include "host/script/tcursor_object.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "host/data/cursor.h"
#include "host/data/table_access.h"
#include "host/data/tcursor.h"
#include "host/script/host_call.h"
#include "host/script/play_context.h"
#include "host/script/script_work.h"
#include "host/script/value_bridge.h"

namespace host::script {

namespace {

const char* const kCursorType = "host.TCursor";
const char* const kFieldsType = "host.TCursorFields";

// Lives inside the memory of the cursor's userdata: luaOpenTCursor constructs it in place and gc
// destroys it, because Lua itself frees the block without running a destructor.
struct CursorBox {
    data::TCursor tc;
    std::string name;
    bool skipNext = false;  // the scan's record was deleted: its successor is current already
    // Field names as the script spells them, with their index: a scan reads
    // the same few names on every record.
    std::vector<std::pair<std::string, int>> names;

    // Looks for the exact spelling among the remembered names first, then asks the table's
    // structure. Unknown names are not remembered, and once 16 are held further ones are looked up
    // each time. The indexes stay valid because a box is opened on one table, once.
    std::optional<int> fieldIndex(const char* name, std::size_t len) {
        for (const auto& [n, i] : names)
            if (n.size() == len && std::memcmp(n.data(), name, len) == 0) return i;
        auto i = tc.cursor().structure().fieldIndex(std::string(name, len));
        if (i && names.size() < 16) names.emplace_back(std::string(name, len), *i);
        return i;
    }
};

// The cursor userdata: the box, null once the cursor was collected.
struct CursorSlot {
    CursorBox* box;
};

// The open box of the cursor at `index` (a pseudo-index too), or the error.
CursorBox* openBox(lua_State* L, int index) {
    auto* slot = static_cast<CursorSlot*>(lua_touserdata(L, index));
    if (!slot->box || !slot->box->tc.isOpen()) {
        lua_getiuservalue(L, index, 2);
        luaL_error(L, "the cursor on %s is closed", lua_tostring(L, -1));
    }
    return slot->box;
}

CursorBox* boxOf(lua_State* L, int index) {
    luaL_checkudata(L, index, kCursorType);
    return openBox(L, index);
}

std::string text(lua_State* L, int i) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, i, &n);
    return std::string(s, n);
}

int writeResult(lua_State* L, const Result<>& r) {
    if (r) return lua_pushboolean(L, 1), 1;
    return failAnd(L, r.reason());
}

// What a failed post was, as a script tests it: "changed" or "deleted" (by
// another program since the record was read), "key" (a key violation),
// "busy" (another program held the table too long) or "failed".
const char* postFailureKind(const Result<>& r) {
    switch (r.kind()) {
        case FailureKind::ChangedByOther: return "changed";
        case FailureKind::DeletedByOther: return "deleted";
        case FailureKind::KeyViolation: return "key";
        case FailureKind::Busy: return "busy";
        default: return "failed";
    }
}

// true, or false, the reason and the kind of the failure.
int postResult(lua_State* L, const Result<>& r) {
    if (r) return lua_pushboolean(L, 1), 1;
    failAnd(L, r.reason());
    lua_pushstring(L, postFailureKind(r));
    return 3;
}

// Closes the cursor; a pending record it could not write is dropped, and
// the user is told so.
void closeBox(lua_State* L, CursorBox* b) {
    if (!b->tc.isOpen()) return;
    if (Result<> closed = b->tc.close(); !closed)
        PlayContext::of(L).host.reportFailure("the cursor on " + b->name + " was closed and its record dropped: " +
                                            closed.reason());
}

// ---- fields

// The field accessors are closures over the fields' metatable (upvalue 1):
// a scan reads two fields a record, and a comparison of metatables is
// cheaper than a look-up of the type by its name.
CursorBox* cursorOfFields(lua_State* L) {
    if (!lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1))) luaL_typeerror(L, 1, kFieldsType);
    lua_pop(L, 1);
    const CursorSlot* slot = *static_cast<CursorSlot* const*>(lua_touserdata(L, 1));
    if (slot->box && slot->box->tc.isOpen()) return slot->box;
    lua_getiuservalue(L, 1, 1);  // the cursor, for the reason a closed one gives
    return openBox(L, lua_gettop(L));
}

int fieldGet(lua_State* L) {
    CursorBox* b = cursorOfFields(L);
    std::size_t len = 0;
    const char* name = luaL_checklstring(L, 2, &len);
    return hostCall(L, [&] {
        std::optional<int> i = b->fieldIndex(name, len);
        if (!i) return raise(L, b->name + " has no field " + name);
        Value v = b->tc.fieldAt(*i);
        switch (v.kind()) {
            // A number, a Logical or nil takes a slot the call has and
            // allocates nothing: pushed as it is, without the guard that a
            // text or a date, which may run out of memory, needs.
            case Value::Kind::Blank:
            case Value::Kind::Undefined:
            case Value::Kind::Logical:
            case Value::Kind::SmallInt:
            case Value::Kind::LongInt:
            case Value::Kind::Number: return pushValue(L, v), 1;
            default: return pushed(L, [&] { pushValue(L, v); });
        }
    });
}

int fieldSet(lua_State* L) {
    CursorBox* b = cursorOfFields(L);
    luaL_checkstring(L, 2);
    return hostCall(L, [&] {
        if (!b->tc.cursor().structure().fieldIndex(lua_tostring(L, 2)))
            return raise(L, b->name + " has no field " + lua_tostring(L, 2));
        // Assigning nil gives a blank value here, so it blanks the field and does not mean removal
        // as in a Lua table.
        Result<Value> v = toValue(L, 3);
        if (!v) return raise(L, "the field " + std::string(lua_tostring(L, 2)) + ": " + v.reason());
        if (auto set = b->tc.setField(lua_tostring(L, 2), *v); !set) return raise(L, set.reason());
        return 0;
    });
}

// ---- methods

int cursorIndex(lua_State* L) {
    // upvalue 1: the methods; upvalue 2: "fields"
    if (lua_rawequal(L, 2, lua_upvalueindex(2))) {
        // The fields object was made with the cursor, so c.fields gives the same object on each
        // access.
        lua_getiuservalue(L, 1, 1);
        return 1;
    }
    lua_pushvalue(L, 2);
    // An unknown name gives nil, so a misspelt method fails in the script as a call of a nil
    // value.
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

int home(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    // The moves, locates and edit() give the script just a boolean and drop the reason of a
    // failure; the calls that write go through writeResult, which passes it on.
    return hostCall(L, [&] { return lua_pushboolean(L, b->tc.home().ok()), 1; });
}

int last(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    return hostCall(L, [&] { return lua_pushboolean(L, b->tc.end().ok()), 1; });
}

int next(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    return hostCall(L, [&] { return lua_pushboolean(L, b->tc.next().ok()), 1; });
}

int nRecords(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    return hostCall(L, [&] { return lua_pushinteger(L, b->tc.nRecords()), 1; });
}

int recNo(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    return hostCall(L, [&] { return lua_pushinteger(L, b->tc.recNo()), 1; });
}

int locate(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    luaL_checkstring(L, 2);
    luaL_checkany(L, 3);
    return hostCall(L, [&] {
        std::string field = text(L, 2);
        if (!b->tc.cursor().structure().fieldIndex(field)) return raise(L, b->name + " has no field " + field);
        Result<Value> v = toValue(L, 3);
        if (!v) return raise(L, v.reason());
        bool found;
        {
            ScriptWork limits(L);  // a search over a large table runs on the script's clock
            found = b->tc.locate(field, *v).ok();
        }
        lua_pushboolean(L, found);
        return 1;
    });
}

int locatePattern(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    luaL_checkstring(L, 2);
    luaL_checkstring(L, 3);
    return hostCall(L, [&] {
        std::string field = text(L, 2);
        if (!b->tc.cursor().structure().fieldIndex(field)) return raise(L, b->name + " has no field " + field);
        bool found;
        {
            ScriptWork limits(L);
            found = b->tc.locatePattern(field, text(L, 3)).ok();
        }
        lua_pushboolean(L, found);
        return 1;
    });
}

int edit(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    return hostCall(L, [&] { return lua_pushboolean(L, b->tc.edit().ok()), 1; });
}

int endEdit(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    return hostCall(L, [&] { return postResult(L, b->tc.endEdit()); });
}

int insertAfterRecord(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    return hostCall(L, [&] {
        return writeResult(L, b->tc.insertAfterRecord());
    });
}

int deleteRecord(lua_State* L) {
    CursorBox* b = boxOf(L, 1);
    return hostCall(L, [&] {
        // Read before the deletion, which changes both numbers. Deleting record 3 of 5 gives 3 <
        // 5, so the scan's next step stays on the record that moved up; deleting record 5 of 5
        // gives false, and the step calls next().
        bool hadSuccessor = b->tc.inEdit() && b->tc.recNo() < b->tc.nRecords();
        Result<> r = b->tc.deleteRecord();
        if (r) b->skipNext = hadSuccessor;
        return writeResult(L, r);
    });
}

int close(lua_State* L) {
    auto* slot = static_cast<CursorSlot*>(luaL_checkudata(L, 1, kCursorType));
    if (!slot->box) return 0;
    return hostCall(L, [&] {
        closeBox(L, slot->box);
        return 0;
    });
}

int gc(lua_State* L) {
    auto* slot = static_cast<CursorSlot*>(luaL_checkudata(L, 1, kCursorType));
    CursorBox* b = std::exchange(slot->box, nullptr);
    if (!b) return 0;
    try {
        closeBox(L, b);  // posts what is pending, then lets go of the table
    } catch (...) {
        // A collector's call raises nothing: the record is dropped as the cursor goes.
    }
    delete b;
    return 0;
}

// The scan's step: upvalue 1 the cursor, upvalue 2 whether it has begun.
int recordsStep(lua_State* L) {
    CursorBox* b = openBox(L, lua_upvalueindex(1));  // checked by records()
    const bool begun = lua_toboolean(L, lua_upvalueindex(2));
    bool moved = false;
    hostCall(L, [&] {
        if (!begun)
            moved = b->tc.home().ok();
        else if (b->skipNext)
            moved = b->tc.cursor().hasRecord();
        else
            moved = b->tc.next().ok();
        b->skipNext = false;
        // A scan ends at the last record; a table that can't be read (a file
        // cut short under it) ends it with the reason, not as if at the end.
        if (!moved)
            if (auto r = b->tc.cursor().readRecord(); !r) return raise(L, b->name + ": " + r.reason());
        return 0;
    });
    if (!begun) {
        lua_pushboolean(L, 1);
        lua_replace(L, lua_upvalueindex(2));
    }
    if (!moved) return lua_pushnil(L), 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

int records(lua_State* L) {
    // Checks the type once for all steps. Nothing moves until the first step, which goes to the
    // first record; each call has its own "begun" mark, but scans of one cursor share its
    // position.
    boxOf(L, 1);
    lua_pushvalue(L, 1);
    lua_pushboolean(L, 0);
    lua_pushcclosure(L, recordsStep, 2);
    return 1;
}

}  // namespace

void openTCursorType(lua_State* L) {
    luaL_newmetatable(L, kFieldsType);
    lua_pushvalue(L, -1);
    // The metatable is its own accessors' upvalue, which cursorOfFields compares with.
    lua_pushcclosure(L, fieldGet, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, fieldSet, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);

    luaL_newmetatable(L, kCursorType);
    lua_newtable(L);
    const luaL_Reg methods[] = {{"home", home},
                                {"last", last},
                                {"next", next},
                                {"nRecords", nRecords},
                                {"recNo", recNo},
                                {"locate", locate},
                                {"locatePattern", locatePattern},
                                {"records", records},
                                {"edit", edit},
                                {"endEdit", endEdit},
                                {"insertAfterRecord", insertAfterRecord},
                                {"deleteRecord", deleteRecord},
                                {"close", close},
                                {nullptr, nullptr}};
    luaL_setfuncs(L, methods, 0);
    lua_pushliteral(L, "fields");
    lua_pushcclosure(L, cursorIndex, 2);
    lua_setfield(L, -2, "__index");
    // Lua marks an object for finalizing when its metatable is set, so __gc has to be here before
    // the first cursor is made.
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, close);
    lua_setfield(L, -2, "__close");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

int luaOpenTCursor(lua_State* L) {
    luaL_checkstring(L, 1);
    auto* slot = static_cast<CursorSlot*>(lua_newuserdatauv(L, sizeof(CursorSlot), 2));
    slot->box = nullptr;
    luaL_setmetatable(L, kCursorType);
    // Its fields: the slot's address, and the cursor as their user value.
    *static_cast<CursorSlot**>(lua_newuserdatauv(L, sizeof(CursorSlot*), 1)) = slot;
    lua_pushvalue(L, -2);
    lua_setiuservalue(L, -2, 1);
    luaL_setmetatable(L, kFieldsType);
    lua_setiuservalue(L, -2, 1);
    lua_pushvalue(L, 1);
    lua_setiuservalue(L, -2, 2);  // its name, for the reasons a closed cursor gives
    return hostCall(L, [&] {
        ScriptHost& host = PlayContext::of(L).host;
        slot->box = new CursorBox();
        CursorBox* b = slot->box;
        b->name = text(L, 1);
        if (auto reach = PlayContext::of(L).mayReach(b->name, data::kTableExt); !reach) return nilAnd(L, reach.reason());
        auto file = host.resolve(b->name, data::kTableExt);
        if (!file) return nilAnd(L, "the table " + b->name + " cannot be reached (unknown alias or empty name)");
        std::error_code ec;
        // A server table's open says itself why it can't be had.
        if (data::tableKindOf(*file) != data::TableKind::Server && !std::filesystem::is_regular_file(*file, ec))
            return nilAnd(L, "there is no table " + b->name);
        if (auto opened = b->tc.open(*file); !opened)
            return nilAnd(L, "the table " + b->name + " cannot be opened: " + opened.reason());
        lua_pushvalue(L, -1);
        return 1;
    });
}

}  // namespace host::script
