// The host's text operations (Size, Search, SubStr, Upper, Lower) and comparisons
// with letter case folded or kept, on UTF-8 checked sequence by sequence.
#include "host/core/text.h"

#include <algorithm>

namespace host {

namespace {

bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length in bytes of the well-formed UTF-8 sequence at s[i], or 0 when the
// bytes there are not one (overlong, surrogate, beyond U+10FFFF, cut short).
std::size_t seqLen(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t left = s.size() - i;
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isCont(b(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isCont(b(1)) || !isCont(b(2))) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(1) > 0x9F) return 0;  // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isCont(b(1)) || !isCont(b(2)) || !isCont(b(3))) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(1) > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// Bytes of the character at s[i]; a byte that starts no well-formed
// sequence counts as one character of its own.
std::size_t charLen(std::string_view s, std::size_t i) {
    std::size_t n = seqLen(s, i);
    return n == 0 ? 1 : n;
}

// Byte offset of the 1-based character position `pos` (s.size() when beyond).
std::size_t byteOffset(std::string_view s, long pos) {
    std::size_t i = 0;
    for (long k = 1; k < pos && i < s.size(); ++k) i += charLen(s, i);
    return i;
}

// Maps letters between the cases. Latin-1 letters U+00C0..U+00DE (but not
// U+00D7) and U+00E0..U+00FE (but not U+00F7) are two bytes, C3 80..9E and
// C3 A0..BE: the case differs only in bit 0x20 of the second byte.
std::string mapCase(std::string_view s, bool toUpper) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (toUpper && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
            if (!toUpper && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t n = charLen(s, i);
        if (n == 2 && c == 0xC3) {
            auto d = static_cast<unsigned char>(s[i + 1]);
            if (toUpper && d >= 0xA0 && d <= 0xBE && d != 0xB7) d = static_cast<unsigned char>(d - 0x20);
            if (!toUpper && d >= 0x80 && d <= 0x9E && d != 0x97) d = static_cast<unsigned char>(d + 0x20);
            out.push_back(static_cast<char>(c));
            out.push_back(static_cast<char>(d));
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace

long Size(std::string_view s) {
    long n = 0;
    for (std::size_t i = 0; i < s.size(); i += charLen(s, i)) ++n;
    return n;
}

long Search(std::string_view s, std::string_view sub) {
    if (sub.empty()) return 0;
    // Only matches that start on a character boundary count.
    long pos = 1;
    for (std::size_t i = 0; i < s.size(); i += charLen(s, i), ++pos) {
        if (s.substr(i, sub.size()) == sub) return pos;
    }
    return 0;
}

std::string SubStr(std::string_view s, long start, long count) {
    if (count <= 0) return "";
    if (start < 1) start = 1;
    std::size_t from = byteOffset(s, start);
    if (from >= s.size()) return "";
    std::size_t to = from;
    for (long k = 0; k < count && to < s.size(); ++k) to += charLen(s, to);
    return std::string(s.substr(from, to - from));
}

std::string SubStr(std::string_view s, long start) {
    if (start < 1) start = 1;
    std::size_t from = byteOffset(s, start);
    if (from >= s.size()) return "";
    return std::string(s.substr(from));
}

std::string Upper(std::string_view s) { return mapCase(s, true); }
std::string Lower(std::string_view s) { return mapCase(s, false); }
std::string foldCase(std::string_view s) { return mapCase(s, false); }

bool textEquals(std::string_view a, std::string_view b, bool ignoreCase) {
    if (!ignoreCase || a == b) return a == b;
    // Plain ASCII (field names, mostly) folds byte by byte, and a byte that
    // differs so decides; the first other byte sends both texts to foldCase.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x | y) >= 0x80) return foldCase(a) == foldCase(b);
        if (lower(x) != lower(y)) return false;
    }
    for (char c : a.size() > n ? a.substr(n) : b.substr(n))
        if (static_cast<unsigned char>(c) >= 0x80) return foldCase(a) == foldCase(b);
    return a.size() == b.size();
}

int textCompare(std::string_view a, std::string_view b, bool ignoreCase) {
    int c = ignoreCase ? foldCase(a).compare(foldCase(b)) : a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = seqLen(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = charLen(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string visibleControls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string oneLineText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') out += "\u21B5";
        else if (s[i] == '\r') out += i + 1 < s.size() && s[i + 1] == '\n' ? "\u200B" : "\u21B5";
        else out += s[i];
    }
    return out;
}

std::string trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace host
