// How zorbel starts, the same on both desktops once one is set: the
// workspace's unwritable parts are told, then the start-up script plays.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>

#include "host/ui/runtime.h"

namespace app {

// Plays the start-up script `script`. One that cannot be played (damaged,
// without code, failing as it starts) is said on `err` with its reason and
// gives the exit code 2; a script that played gives 0.
int playStartupScript(host::ui::Runtime& rt, const std::filesystem::path& script,
                      const std::function<void()>& tellUnwritable, std::ostream& err);

}  // namespace app
