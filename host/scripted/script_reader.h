// Reads an input script: one command a line, tokens separated by blanks,
// texts in double quotes with the escapes \n \t \r \\ \" and \xHH.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace host::scripted {

struct Token {
    std::string text;
    bool quoted = false;
};

struct Command {
    int line = 0;
    std::vector<Token> tokens;  // tokens[0] is the command word
};

class ScriptReader {
public:
    explicit ScriptReader(std::istream& in) : in_(in) {}
    // The next command; nullopt at the end of the input. A line that can't
    // be read fails, its reason starting with "line N: ".
    Result<std::optional<Command>> next();
    // Looks at the next command without taking it.
    Result<std::optional<Command>> peek();

private:
    Result<std::optional<Command>> read();
    std::istream& in_;
    int line_ = 0;
    std::optional<Result<std::optional<Command>>> peeked_;
};

// Splits one line into tokens; fails with the reason on a malformed line.
Result<std::vector<Token>> tokenize(const std::string& line);

// A text in the transcript's quoted form.
std::string quote(const std::string& text);

}  // namespace host::scripted
