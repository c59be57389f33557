// The transcript of a scripted run: one line an event on an output stream.
// A failed run ends with one `error` line; nothing is printed after it.
#pragma once

#include <ostream>
#include <string>

#include "host/scripted/script_reader.h"

namespace host::scripted {

class Transcript {
public:
    explicit Transcript(std::ostream& out) : out_(out) {}

    void print(const std::string& line) {
        if (failed_) return;
        out_ << line << '\n';
        out_.flush();
    }
    // An `error` line with this text; the run fails.
    void fault(const std::string& reason) {
        if (failed_) return;
        print("error " + quote(reason));
        failed_ = true;
    }
    // An `error` line for a command of the input script at `line`.
    void error(const std::string& what, int line) { fault("line " + std::to_string(line) + ": " + what); }

    bool failed() const { return failed_; }

private:
    std::ostream& out_;
    bool failed_ = false;
};

}  // namespace host::scripted
