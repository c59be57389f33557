// The running clock and limits shared by a play and the plays it starts.
#include "host/script/play_budget.h"

#include <optional>

namespace host::script {

// Keeps running time as before_, the sum of finished stretches, plus the time since since_ while
// paused_ is zero. Waits nest through paused_, so only the outermost pause and its matching resume
// touch the clock.
PlayBudget::PlayBudget(double timeoutSeconds, std::size_t memoryLimit, WorkspaceFolders f)
    : timeout(timeoutSeconds), limit(memoryLimit), folders(std::move(f)), since_(Clock::now()) {}

double PlayBudget::runningSeconds() const {
    if (paused_) return before_;
    return before_ + std::chrono::duration<double>(Clock::now() - since_).count();
}

bool PlayBudget::timedOut() {
    if (timeout <= 0 || runningSeconds() <= timeout) return false;
    timeRanOut();
    return true;
}

void PlayBudget::timeRanOut() {
    // The first reason stays, so a stop by the user is not overwritten.
    if (stopReason.empty())
        stopReason = "stopped after running " + std::to_string(static_cast<long>(timeout)) + " seconds (--script-timeout)";
}

std::optional<std::chrono::steady_clock::time_point> PlayBudget::deadline() const {
    if (timeout <= 0) return std::nullopt;
    double left = timeout - runningSeconds();
    // Time already overrun gives a deadline of now, not one in the past.
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(left > 0 ? left : 0));
}

bool PlayBudget::pause() {
    if (paused_++ != 0) return false;
    before_ += std::chrono::duration<double>(Clock::now() - since_).count();
    return true;
}

void PlayBudget::resume() {
    if (--paused_ == 0) since_ = Clock::now();
}

int PlayBudget::enter() {
    int waits = paused_;
    if (waits) {
        // With two waits open, paused_ goes from 2 to 1 so that the single resume() reaches 0 and
        // restarts since_.
        paused_ = 1;
        resume();
    }
    return waits;
}

void PlayBudget::leave(int waitsBefore) {
    if (!waitsBefore) return;
    // Banks the inner play's time in before_ before the outer wait count returns.
    pause();
    paused_ = waitsBefore;
}

}  // namespace host::script
