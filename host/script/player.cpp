// One play of a user's script: a Lua state with a capped allocator, the
// sandbox and the host module, the script's chunk run under a hook that
// watches its running time and lets the desktop stop it; then the state is
// closed, which closes whatever the script left open.
#include "host/script/player.h"

#include <cstdlib>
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

void* allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto& c = *static_cast<PlayContext*>(ud);
    size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        c.used -= old;
        return nullptr;
    }
    if (nsize > old && c.used - old + nsize > c.limit) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (!p) return nullptr;
    c.used = c.used - old + nsize;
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

// Whether the script must stop: its time ran out, or the user stopped it
// (the desktop is asked); the reason is kept in c.stopReason.
bool mustStop(PlayContext& c) {
    if (c.stopReason.empty()) {
        double s = c.runningSeconds();
        if (c.timeout > 0 && s > c.timeout) {
            c.stopReason = "stopped after running " + std::to_string(static_cast<long>(c.timeout)) +
                           " seconds (--script-timeout)";
        } else if (c.host.scriptBusy(c.chunkName, s)) {
            c.stopReason = "stopped by the user";
        }
    }
    return !c.stopReason.empty();
}

}  // namespace

const std::string* stopReasonOf(lua_State* L) {
    const PlayContext& c = PlayContext::of(L);
    return c.stopReason.empty() ? nullptr : &c.stopReason;
}

namespace {

void watch(lua_State* L, lua_Debug*) {
    PlayContext& c = PlayContext::of(L);
    if (mustStop(c)) stopHere(L, c.stopReason);  // std::string outlives the jump: c owns it
}

std::string errorText(lua_State* L, int status, const PlayContext& c) {
    if (status == LUA_ERRMEM || c.outOfMemory)
        return c.chunkName + ": not enough memory (a script may take " + std::to_string(c.limit >> 20) +
               " MB, --script-memory)";
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) return lua_tostring(L, -1);
    return c.chunkName + ": the script raised an error that is not a text (a " + luaL_typename(L, -1) + ")";
}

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

PlayContext::PlayContext(ScriptHost& h, std::filesystem::path f, std::string name)
    : host(h), file(std::move(f)), hostName(std::move(name)), chunkName(file.filename().string()),
      since_(Clock::now()) {}

double PlayContext::runningSeconds() const {
    if (paused_) return before_;
    return before_ + std::chrono::duration<double>(Clock::now() - since_).count();
}

void PlayContext::pause() {
    if (paused_++ == 0) {
        before_ += std::chrono::duration<double>(Clock::now() - since_).count();
        host.scriptIdle();
    }
}

void PlayContext::resume() {
    if (--paused_ == 0) since_ = Clock::now();
}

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

    PlayContext ctx(host, file, hostName);
    ctx.limit = static_cast<size_t>(settingOr(host, "script-memory", kDefaultMemoryMB)) << 20;
    ctx.timeout = static_cast<double>(settingOr(host, "script-timeout", 0));
    std::unique_ptr<lua_State, StateCloser> state(lua_newstate(allocate, &ctx));
    lua_State* L = state.get();
    if (!L) return fail(ctx.chunkName + ": not enough memory to start the script");
    *static_cast<PlayContext**>(lua_getextraspace(L)) = &ctx;

    lua_pushcfunction(L, setUp);
    int status = lua_pcall(L, 0, 0, 0);
    if (status == LUA_OK) {
        const std::string chunk = "=" + ctx.chunkName;
        status = luaL_loadbufferx(L, source.data(), source.size(), chunk.c_str(), "t");
    }
    if (status == LUA_OK) {
        lua_sethook(L, watch, LUA_MASKCOUNT, kHookEvery);
        // A statement on a server is watched as the script's own steps are:
        // it is cancelled when the time runs out or the user stops the script.
        data::server::StatementGuard serverStatements([&ctx]() -> std::optional<std::string> {
            if (!mustStop(ctx)) return std::nullopt;
            return ctx.stopReason;
        });
        status = lua_pcall(L, 0, 1, 0);
        lua_sethook(L, nullptr, 0, 0);
    }
    host.scriptIdle();
    if (status != LUA_OK) return fail(errorText(L, status, ctx));
    // A returned value without a host value (a table, a function) gives blank.
    Result<Value> v = toValue(L, -1);
    return v ? std::move(v).value() : Value();
}

}  // namespace host::script
