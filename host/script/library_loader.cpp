// Loading libraries: the loaded ones are kept in the registry by their
// canonical file, the ones being loaded in the play's context.
#include "host/script/library_loader.h"

#include <algorithm>

#include "host/core/whole_file.h"
#include "host/data/file_key.h"
#include "host/script/host_call.h"
#include "host/script/play_context.h"

namespace host::script {

namespace fs = std::filesystem;

namespace {

const char* const kLoaded = "host.libraries";
const char* const kLibraryExt = ".lsl";

// Runs the library's chunk; its value (true for none) is left on the stack.
int load(lua_State* L, PlayContext& ctx, const fs::path& file, const std::string& key) {
    auto cycle = std::find(ctx.loading.begin(), ctx.loading.end(), key);
    if (cycle != ctx.loading.end()) {
        std::string chain;
        for (auto it = cycle; it != ctx.loading.end(); ++it) chain += fs::path(*it).filename().string() + " -> ";
        return raise(L, "the libraries load one another in a cycle: " + chain + file.filename().string());
    }
    FileText read = readWholeFile(file);
    if (!read) return raise(L, "the library " + file.filename().string() + " cannot be read");
    const std::string& source = read.text;
    std::string chunk = "=" + file.filename().string();
    if (luaL_loadbufferx(L, source.data(), source.size(), chunk.c_str(), "t") != LUA_OK) return kRaiseAsIs;
    ctx.loading.push_back(key);
    int status = lua_pcall(L, 0, 1, 0);
    ctx.loading.pop_back();
    if (status == LUA_ERRMEM) ctx.outOfMemory = true;
    if (status != LUA_OK) return kRaiseAsIs;
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    return 1;
}

}  // namespace

int luaLibrary(lua_State* L) {
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (lua_getfield(L, LUA_REGISTRYINDEX, kLoaded) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kLoaded);
    }
    // 1: the name, 2: the libraries loaded in this play, by key
    return hostCall(L, [&] {
        PlayContext& ctx = PlayContext::of(L);
        std::string name = lua_tostring(L, 1);
        auto file = ctx.host.resolve(name, kLibraryExt);
        std::error_code ec;
        if (auto reach = ctx.mayReach(name, kLibraryExt); !reach) return raise(L, reach.reason());
        if (!file || !fs::is_regular_file(*file, ec)) return raise(L, "there is no library " + name);
        const std::string key = data::fileKey(*file);
        if (pushed(L, [&] { lua_pushlstring(L, key.data(), key.size()); }) < 0) return kRaiseAsIs;
        if (lua_rawget(L, 2) != LUA_TNIL) return 1;  // loaded before in this play
        lua_pop(L, 1);
        int n = load(L, ctx, *file, key);
        if (n < 0) return n;
        if (pushed(L, [&] { lua_pushlstring(L, key.data(), key.size()); }) < 0) return kRaiseAsIs;
        lua_pushvalue(L, -2);
        lua_rawset(L, 2);
        return 1;
    });
}

}  // namespace host::script
