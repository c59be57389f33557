// The input-script reader on any bytes: every command is read (with peeks
// between), each line is split into tokens, and each token's text goes
// through the transcript's quoting.
#include <cstdint>
#include <sstream>
#include <string>

#include "host/scripted/script_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    host::scripted::ScriptReader reader(in);
    for (int n = 0; n < 100000; ++n) {
        (void)reader.peek();
        auto c = reader.next();
        if (!c) continue;  // a line that can't be read; the reader goes on after it
        if (!*c) break;    // the end of the input
        for (const auto& t : (*c)->tokens) (void)host::scripted::quote(t.text);
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        (void)host::scripted::tokenize(line);
    }
    return 0;
}
