// The command line of zorbel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace app {

struct Options {
    std::string workspace;  // "" for the user's own workspace
    bool demo = false;
    bool keepDemo = false;  // the demo's folder stays when zorbel ends
    std::string script;     // "" for none; "-" for standard input
    std::string clock;      // HH:MM:SS, "" for the real time
    std::string date;       // YYYY-MM-DD, "" for the real date
    std::optional<int> traceLevel;
    std::optional<long> scriptMemory;   // MB a play of a user's script may take
    std::optional<long> scriptTimeout;  // seconds a user's script may run
    bool help = false;
    bool version = false;
};

// Parses the arguments (without the program name); fails with the reason
// for a bad command line.
host::Result<Options> parseOptions(const std::vector<std::string>& args);

std::string usageText();

}  // namespace app
