#include "host/scripted/script_reader.h"

#include <cstdio>

namespace host::scripted {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool tokenize(const std::string& line, std::vector<Token>* out, std::string* error) {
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
                    if (i + 1 >= n) break;
                    char e = line[i + 1];
                    switch (e) {
                        case 'n': t.text += '\n'; i += 2; break;
                        case 't': t.text += '\t'; i += 2; break;
                        case 'r': t.text += '\r'; i += 2; break;
                        case '\\': t.text += '\\'; i += 2; break;
                        case '"': t.text += '"'; i += 2; break;
                        case 'x': {
                            int h1 = i + 2 < n ? hexDigit(line[i + 2]) : -1;
                            int h2 = i + 3 < n ? hexDigit(line[i + 3]) : -1;
                            if (h1 < 0 || h2 < 0) {
                                *error = "a \\x escape needs two hex digits";
                                return false;
                            }
                            t.text += static_cast<char>(h1 * 16 + h2);
                            i += 4;
                            break;
                        }
                        default: *error = std::string("unknown escape \\") + e; return false;
                    }
                    continue;
                }
                t.text += d;
                ++i;
            }
            if (!closed) {
                *error = "a text is not closed with \"";
                return false;
            }
            if (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                *error = "a text must be followed by a blank";
                return false;
            }
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (line[i] == '"') {
                    *error = "a quote inside a word";
                    return false;
                }
                t.text += line[i++];
            }
        }
        out->push_back(std::move(t));
    }
    return true;
}

std::optional<Command> ScriptReader::next(std::string* error, int* errorLine) {
    if (peeked_) {
        auto c = std::move(peeked_);
        peeked_.reset();
        return c;
    }
    if (!peekError_.empty()) {
        *error = peekError_;
        *errorLine = peekErrorLine_;
        peekError_.clear();
        return std::nullopt;
    }
    if (peekedEnd_) return std::nullopt;
    std::string line;
    while (std::getline(in_, line)) {
        ++line_;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        Command c;
        c.line = line_;
        std::string why;
        if (!tokenize(line, &c.tokens, &why)) {
            *error = why;
            *errorLine = line_;
            return std::nullopt;
        }
        return c;
    }
    return std::nullopt;
}

std::optional<Command> ScriptReader::peek(std::string* error, int* errorLine) {
    if (peeked_) return peeked_;
    if (peekedEnd_) return std::nullopt;
    std::string why;
    int at = 0;
    auto c = next(&why, &at);
    if (c) {
        peeked_ = c;
    } else if (!why.empty()) {
        peekError_ = why;
        peekErrorLine_ = at;
        *error = why;
        *errorLine = at;
    } else {
        peekedEnd_ = true;
    }
    return c;
}

std::string quote(const std::string& text) {
    std::string out = "\"";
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
