// Splits an input script's lines into commands and their tokens, undoing
// the escapes of quoted texts, so the interpreter reads words, not bytes.
#include "host/scripted/script_reader.h"

#include <cstdio>

namespace host::scripted {

namespace {
// Gives -1 for any character that is not a hex digit, the same value the caller uses for a missing
// one, so a single test covers both cases.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Scans left to right, one token per pass of the outer loop, and fails at the first malformed
// token without returning the ones before it. A blank line gives an empty list; read() drops such
// lines first, which is why a Command can count on tokens[0].
Result<std::vector<Token>> tokenize(const std::string& line) {
    std::vector<Token> out;
    size_t i = 0, n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                char d = line[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '\\') {
                    // A backslash at the very end has nothing to escape. Leaving the loop here
                    // keeps `closed` false, so the line fails as an unclosed text.
                    if (i + 1 >= n) break;
                    char e = line[i + 1];
                    switch (e) {
                        case 'n': t.text += '\n'; i += 2; break;
                        case 't': t.text += '\t'; i += 2; break;
                        case 'r': t.text += '\r'; i += 2; break;
                        case '\\': t.text += '\\'; i += 2; break;
                        case '"': t.text += '"'; i += 2; break;
                        case 'x': {
                            // The bounds are tested before each digit is read, so a line that ends
                            // inside the escape gives -1. For \x4A the digits are 4 and 10, and 4
                            // * 16 + 10 = 74 is the byte appended.
                            int h1 = i + 2 < n ? hexDigit(line[i + 2]) : -1;
                            int h2 = i + 3 < n ? hexDigit(line[i + 3]) : -1;
                            if (h1 < 0 || h2 < 0) {
                                return fail("a \\x escape needs two hex digits");
                            }
                            t.text += static_cast<char>(h1 * 16 + h2);
                            i += 4;
                            break;
                        }
                        default: return fail(std::string("unknown escape \\") + e);
                    }
                    continue;
                }
                t.text += d;
                ++i;
            }
            if (!closed) {
                return fail("a text is not closed with \"");
            }
            // Without this check "a"b or "a""b" would quietly split into two tokens.
            if (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                return fail("a text must be followed by a blank");
            }
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (line[i] == '"') {
                    return fail("a quote inside a word");
                }
                t.text += line[i++];
            }
        }
        // An empty quoted text is pushed too, with `quoted` set, so "" still counts as an
        // argument.
        out.push_back(std::move(t));
    }
    return out;
}

Result<std::optional<Command>> ScriptReader::read() {
    std::string line;
    while (std::getline(in_, line)) {
        // Blank and comment lines are counted as well, so the number in a Command or an error is
        // the line's position in the script.
        ++line_;
        size_t first = line.find_first_not_of(" \t\r");
        // A # starts a comment only as the first non-blank character; further along it is an
        // ordinary part of a token.
        if (first == std::string::npos || line[first] == '#') continue;
        auto tokens = tokenize(line);
        if (!tokens) return fail("line " + std::to_string(line_) + ": " + tokens.reason());
        return std::optional<Command>(Command{line_, std::move(tokens).value()});
    }
    // The end of the input is a success holding no command, which callers can tell apart from a
    // line that failed.
    return std::optional<Command>();
}

Result<std::optional<Command>> ScriptReader::next() {
    // The stored look-ahead may be a command, the end or a failure. It is handed out exactly once,
    // then cleared so that the following call reads on.
    if (peeked_) {
        auto c = std::move(*peeked_);
        peeked_.reset();
        return c;
    }
    return read();
}

Result<std::optional<Command>> ScriptReader::peek() {
    // Repeated peeks return the same result and read no further line. The reader's own line count
    // may then be ahead of the command last taken, so each Command carries its own number.
    if (!peeked_) peeked_ = read();
    return *peeked_;
}

std::string quote(const std::string& text) {
    std::string out = "\"";
    // Taken as unsigned, bytes from 0x80 up stay above 0x20 and pass through unchanged; as
    // negative chars they would be escaped as control characters.
    for (unsigned char c : text) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    // Always two digits, as tokenize() demands: byte 1 becomes \x01, so a digit
                    // that follows in the text is not drawn into the escape.
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace host::scripted
