// Reads an input script: one command a line, tokens separated by blanks,
// texts in double quotes with the escapes \n \t \r \\ \" and \xHH.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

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
    // be read sets `error` (with its line number in the command).
    std::optional<Command> next(std::string* error, int* errorLine);
    // Looks at the next command without taking it.
    std::optional<Command> peek(std::string* error, int* errorLine);

private:
    std::istream& in_;
    int line_ = 0;
    std::optional<Command> peeked_;
    std::string peekError_;
    int peekErrorLine_ = 0;
    bool peekedEnd_ = false;
};

// Splits one line into tokens; false with the reason on a malformed line.
bool tokenize(const std::string& line, std::vector<Token>* out, std::string* error);

// A text in the transcript's quoted form.
std::string quote(const std::string& text);

}  // namespace host::scripted
