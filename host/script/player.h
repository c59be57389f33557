// Plays users' scripts: a `.ssl` file of Lua 5.4 source runs to its end in
// a fresh sandbox (see sandbox.h) with the host module (host_module.h), on
// the host's one thread. Each play has its own Lua state; a play and the
// plays it starts share one memory cap (setting "script-memory", MB, default
// 256) and, when the setting "script-timeout" (seconds) is given, one limit
// on their running time (play_budget.h); the desktop may stop them too. Time
// waiting for the user is not counted.
#pragma once

#include <filesystem>
#include <string>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/script/script_host.h"

namespace host::script {

// How deep scripts may play one another (host.play inside host.play...).
constexpr int kMaxPlayDepth = 16;
constexpr long kDefaultMemoryMB = 256;

// Runs `source`, the text of `file` (asked for as `hostName`): the value the
// script returned (its first one, blank when none or when it has no host
// value), or the failure with the file and line ("hello.ssl:3: attempt to
// index a nil value").
Result<Value> playLua(ScriptHost& host, const std::filesystem::path& file, const std::string& hostName,
                      const std::string& source);

}  // namespace host::script
