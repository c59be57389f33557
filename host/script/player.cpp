// One play of a user's script: a Lua state with a capped allocator, the
// sandbox and the host module, the script's chunk run under a hook that
// watches its running time and lets the desktop stop it; then the state is
// closed, which closes whatever the script left open.
#include "host/script/player.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "host/data/server/server_link.h"
#include "host/script/host_module.h"
#include "host/script/play_context.h"
#include "host/script/sandbox.h"
#include "host/script/value_bridge.h"

namespace host::script {

namespace {

// The hook runs every this many virtual-machine instructions.
constexpr int kHookEvery = 1000;

long settingOr(const ScriptHost& host, const char* key, long fallback) {
    auto given = host.setting(key);
    if (!given) return fallback;
    char* end = nullptr;
    long v = std::strtol(given->c_str(), &end, 10);
    return end && *end == '\0' && v > 0 ? v : fallback;
}

// Counts what the state holds in its play's count and in the budget the
// play shares with the plays around it; a request past the budget's cap fails.
void* allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto& c = *static_cast<PlayContext*>(ud);
    PlayBudget& b = c.budget;
    size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        c.used -= old;
        b.used -= old;
        return nullptr;
    }
    if (nsize > old && b.used - old + nsize > b.limit) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (!p) return nullptr;
    c.used = c.used - old + nsize;
    b.used = b.used - old + nsize;
    return p;
}

// Ends the script at the instruction it is on, with the file and line.
int stopHere(lua_State* L, const std::string& why) {
    lua_Debug ar;
    if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
        lua_pushfstring(L, "%s:%d: %s", ar.short_src, ar.currentline, why.c_str());
    else
        lua_pushstring(L, why.c_str());
    return lua_error(L);
}

}  // namespace

const std::string* stopReasonOf(lua_State* L) {
    const PlayBudget& b = PlayContext::of(L).budget;
    return b.stopReason.empty() ? nullptr : &b.stopReason;
}

namespace {

// The hook: the time limit and the user's Stop, for every play of the budget.
void watch(lua_State* L, lua_Debug*) {
    PlayContext& c = PlayContext::of(L);
    if (c.mustStop()) stopHere(L, c.budget.stopReason);  // std::string outlives the jump: the budget owns it
}

std::string errorText(lua_State* L, int status, const PlayContext& c) {
    if (status == LUA_ERRMEM || c.outOfMemory)
        return c.chunkName + ": not enough memory (a script may take " + std::to_string(c.budget.limit >> 20) +
               " MB, --script-memory)";
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) return lua_tostring(L, -1);
    return c.chunkName + ": the script raised an error that is not a text (a " + luaL_typename(L, -1) + ")";
}

// The budget of the outermost play running now (the host plays on one thread).
thread_local PlayBudget* activeBudget = nullptr;

struct StateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

// The play's steps that run as Lua code: the sandbox, the host module, the chunk.
int setUp(lua_State* L) {
    openSandbox(L);
    openHostModule(L);
    return 0;
}

}  // namespace

PlayContext::PlayContext(ScriptHost& h, PlayBudget& b, std::filesystem::path f, std::string name)
    : host(h), budget(b), file(std::move(f)), hostName(std::move(name)), chunkName(file.filename().string()) {}

bool PlayContext::mustStop() {
    if (budget.stopReason.empty() && !budget.timedOut() && host.scriptBusy(chunkName, budget.runningSeconds()))
        budget.stopReason = "stopped by the user";
    return !budget.stopReason.empty();
}

Result<> PlayContext::mayReach(const std::string& name, const std::string& defaultExt) const {
    auto resolved = host.resolve(name, defaultExt);
    if (!resolved) return {};
    return budget.folders.admit(*resolved, name);
}

void PlayContext::pause() {
    if (budget.pause()) host.scriptIdle();
}

void PlayContext::resume() { budget.resume(); }

UserWait::UserWait(lua_State* L) : ctx_(PlayContext::of(L)) { ctx_.pause(); }
UserWait::~UserWait() { ctx_.resume(); }

Result<Value> playLua(ScriptHost& host, const std::filesystem::path& file, const std::string& hostName,
                      const std::string& source) {
    if (host.scriptDepth() >= kMaxPlayDepth)
        return fail(file.filename().string() + ": scripts play one another deeper than " +
                    std::to_string(kMaxPlayDepth));
    struct Depth {
        int& d;
        explicit Depth(int& x) : d(x) { ++d; }
        ~Depth() { --d; }
    } depth(host.scriptDepth());

    // The outermost play sets the budget; the plays it starts share it.
    std::optional<PlayBudget> own;
    if (!activeBudget) {
        own.emplace(static_cast<double>(settingOr(host, "script-timeout", 0)),
                    static_cast<size_t>(settingOr(host, "script-memory", kDefaultMemoryMB)) << 20,
                    WorkspaceFolders::of(host));
    }
    PlayBudget& budget = own ? *own : *activeBudget;
    struct Active {
        PlayBudget& budget;
        PlayBudget* before;
        int waits;
        explicit Active(PlayBudget& b) : budget(b), before(activeBudget), waits(b.enter()) { activeBudget = &b; }
        ~Active() {
            budget.leave(waits);
            activeBudget = before;
        }
    } active(budget);

    PlayContext ctx(host, budget, file, hostName);
    std::unique_ptr<lua_State, StateCloser> state(lua_newstate(allocate, &ctx));
    lua_State* L = state.get();
    if (!L) return fail(ctx.chunkName + ": not enough memory to start the script");
    *static_cast<PlayContext**>(lua_getextraspace(L)) = &ctx;
    // The hook stays until the state is closed: finalizers run under it too.
    lua_sethook(L, watch, LUA_MASKCOUNT, kHookEvery);

    lua_pushcfunction(L, setUp);
    int status = lua_pcall(L, 0, 0, 0);
    if (status == LUA_OK) {
        const std::string chunk = "=" + ctx.chunkName;
        status = luaL_loadbufferx(L, source.data(), source.size(), chunk.c_str(), "t");
    }
    if (status == LUA_OK) {
        // A statement on a server is watched as the script's own steps are:
        // it is cancelled when the time runs out or the user stops the script.
        data::server::StatementGuard serverStatements([&ctx]() -> std::optional<std::string> {
            if (!ctx.mustStop()) return std::nullopt;
            return ctx.budget.stopReason;
        });
        status = lua_pcall(L, 0, 1, 0);
    }
    Result<Value> result = Value();
    if (status != LUA_OK) {
        result = fail(errorText(L, status, ctx));
    } else {
        // A returned value without a host value (a table, a function) gives blank.
        Result<Value> v = toValue(L, -1);
        if (v) result = std::move(v).value();
    }
    state.reset();  // what the script left open closes, its finalizers run, all under the limits
    // A finalizer stopped while the state closed ends the play as the script would have.
    if (result && !budget.stopReason.empty()) result = fail(ctx.chunkName + ": " + budget.stopReason);
    host.scriptIdle();
    return result;
}

}  // namespace host::script
