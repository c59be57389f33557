// What one play of a user's script keeps while it runs: the host, the
// script's names, its memory count and cap, its running time (time spent
// waiting for the user not counted) and the libraries it loads. The Lua
// state holds a pointer to it in its extra space.
#pragma once

#include <lua.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "host/script/script_host.h"

namespace host::script {

class PlayContext {
public:
    PlayContext(ScriptHost& host, std::filesystem::path file, std::string hostName);

    ScriptHost& host;
    const std::filesystem::path file;
    const std::string hostName;  // as the script was asked for
    const std::string chunkName;  // the file's name, as reasons give it ("hello.ssl:3: ...")

    // Memory: what the state holds now and the most it may take.
    std::size_t used = 0;
    std::size_t limit = 0;

    // Running time in seconds, and the limit (0: none).
    double runningSeconds() const;
    double timeout = 0;
    // Set when the user asked to stop the script, or its time ran out: the
    // reason the script ends with.
    std::string stopReason;
    // Set when the script's memory ran out: pcall no longer holds it.
    bool outOfMemory = false;
    // Counts the steps of the hook, so the desktop is asked only now and then.
    unsigned ticks = 0;

    // Libraries being loaded, outermost first (canonical paths), for cycles.
    std::vector<std::string> loading;

    // Stops and restarts the running clock around a wait for the user.
    void pause();
    void resume();

    static PlayContext& of(lua_State* L) { return **static_cast<PlayContext**>(lua_getextraspace(L)); }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point since_;
    double before_ = 0;  // seconds run before the last pause
    int paused_ = 0;
};

// A wait for the user inside a host call (a box, a question, a form waited
// for, another script played): the running clock stops and the desktop lets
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
