// zorbel's main: options, workspace, the host with its desktop, and the play
// of the start-up script.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// Runs zorbel with these arguments. Exit codes: 0 done, 2 bad usage or a
// missing start-up script, 3 after an input script error.
int runZorbel(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
              int argc = 0, char** argv = nullptr);

}  // namespace app
