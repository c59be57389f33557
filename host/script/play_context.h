// What one play of a user's script keeps while it runs: the host, the
// script's names, the budget it shares with the plays around it (running
// time, memory, the folders it may reach) and the libraries it loads. The Lua
// state holds a pointer to it in its extra space.
#pragma once

#include <lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "host/script/play_budget.h"
#include "host/script/script_host.h"

namespace host::script {

class PlayContext {
public:
    PlayContext(ScriptHost& host, PlayBudget& budget, std::filesystem::path file, std::string hostName);

    ScriptHost& host;
    PlayBudget& budget;
    const std::filesystem::path file;
    const std::string hostName;  // as the script was asked for
    const std::string chunkName;  // the file's name, as reasons give it ("hello.ssl:3: ...")

    // What this play's state holds now (part of budget.used).
    std::size_t used = 0;
    double runningSeconds() const { return budget.runningSeconds(); }
    // Set when this script's memory ran out: pcall no longer holds it.
    bool outOfMemory = false;
    // Whether the script is to end now: out of memory, stopped, or out of time.
    bool ending() const { return outOfMemory || !budget.stopReason.empty(); }
    // Whether the plays must stop now: their time ran out, or the user
    // stopped them (the desktop is asked); the reason is kept in the budget.
    bool mustStop();
    // Counts the steps of the hook, so the desktop is asked only now and then.
    unsigned ticks = 0;

    // Libraries being loaded, outermost first (canonical paths), for cycles.
    std::vector<std::string> loading;

    // Whether the script may reach the file `name` names (resolved with
    // `defaultExt`): the refusal "NAME is outside the workspace's folders".
    // A name that resolves to nothing passes: the operation gives its reason.
    Result<> mayReach(const std::string& name, const std::string& defaultExt = "") const;

    // Stops and restarts the running clock around a wait for the user.
    void pause();
    void resume();

    static PlayContext& of(lua_State* L) { return **static_cast<PlayContext**>(lua_getextraspace(L)); }
};
// A wait for the user inside a host call (a box, a question, a form waited
// for): the running clock stops and the desktop lets
// the forms take input again.
class UserWait {
public:
    explicit UserWait(lua_State* L);
    ~UserWait();
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;

private:
    PlayContext& ctx_;
};

}  // namespace host::script
