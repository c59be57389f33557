// What a play and every play it starts share: one running clock (time spent
// waiting for the user not counted) and its limit, one memory count and cap
// across their Lua states, the reason every one of them ends with once the
// time ran out or the user stopped them, and the folders they may reach.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "host/script/workspace_folders.h"

namespace host::script {

class PlayBudget {
public:
    PlayBudget(double timeoutSeconds, std::size_t memoryLimit, WorkspaceFolders folders);

    const double timeout;     // seconds, 0: none
    const std::size_t limit;  // bytes every state of the plays may take together
    std::size_t used = 0;
    const WorkspaceFolders folders;
    // Set when the user asked to stop, or the time ran out: every play ends with it.
    std::string stopReason;

    double runningSeconds() const;
    // Whether the time ran out now (sets stopReason when it did).
    bool timedOut();
    // The time ran out (a host call's deadline came): every play ends.
    void timeRanOut();
    // The running time left, or none when there is no limit.
    std::optional<std::chrono::steady_clock::time_point> deadline() const;
    std::size_t memoryLeft() const { return used < limit ? limit - used : 0; }

    // Stops and restarts the running clock around a wait for the user;
    // gives true when the clock stopped now (the first of nested waits).
    bool pause();
    void resume();
    // A play that starts while the plays before it wait for the user runs
    // on the clock: enter() gives what leave() puts back when it ends.
    int enter();
    void leave(int waitsBefore);

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point since_;
    double before_ = 0;  // seconds run before the last pause
    int paused_ = 0;
};

}  // namespace host::script
