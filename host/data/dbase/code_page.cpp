// The code pages of dBASE text: their tables of characters, how a file names its
// own, and the conversion to and from UTF-8 that refuses what a page cannot hold.
#include "host/data/dbase/code_page.h"

#include <algorithm>
#include <cctype>

namespace host::data::dbase {

namespace {

#include "host/data/dbase/code_page_tables.inc"

// A null result means the page has no table here. encodeOne() deals with Latin-1 before it asks,
// and decode() reads null as "the character has the byte's own number".
const char16_t* upperHalf(CodePage cp) {
    switch (cp) {
        case CodePage::Cp437: return kCp437;
        case CodePage::Cp850: return kCp850;
        case CodePage::Cp1252: return kCp1252;
        default: return nullptr;
    }
}

// Does not check its input, so callers pass only valid code points. U+00E9 takes the second
// branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Reads one code point of well-formed UTF-8 at `i`; gives its length, or 0
// for a malformed sequence.
int readUtf8(std::string_view s, std::size_t i, char32_t* c) {
    // `i` must lie inside `s`; only the bytes after the first are checked against its end.
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A
    // continuation byte such as 0xA1 fits no case and gives 0.
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    char32_t v = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        v = (v << 6) | (t & 0x3F);
    }
    // The smallest code point for each length, indexed by the length. It refuses longer spellings
    // than needed: C0 80 yields 0, which is below 0x80. Surrogates and values above U+10FFFF are
    // refused too.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *c = v;
    return n;
}

// For a page with a table, the place of the character gives its byte: entry k stands for 0x80 + k.
// UTF-8 must be handled before this call, as it has no table to search; encode() does so.
std::optional<std::uint8_t> encodeOne(CodePage cp, char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    if (cp == CodePage::Latin1) {
        if (c <= 0xFF) return static_cast<std::uint8_t>(c);
        return std::nullopt;
    }
    const char16_t* table = upperHalf(cp);
    for (int k = 0; k < 128; ++k)
        if (table[k] == c) return static_cast<std::uint8_t>(0x80 + k);
    return std::nullopt;
}

}  // namespace

std::string codePageName(CodePage cp) {
    switch (cp) {
        case CodePage::Cp437: return "cp437";
        case CodePage::Cp850: return "cp850";
        case CodePage::Cp1252: return "cp1252";
        case CodePage::Latin1: return "latin-1";
        case CodePage::Utf8: return "UTF-8";
    }
    return "";
}

// Blanks, hyphens and underscores are dropped and letters raised before comparing, so "iso-8859-1"
// becomes "ISO88591" and "Ansi 1252" becomes "ANSI1252". The names below must be written in that
// reduced form to match.
std::optional<CodePage> codePageFromCpg(std::string_view text) {
    std::string t;
    for (char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_')
            t += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (t == "UTF8" || t == "65001") return CodePage::Utf8;
    if (t == "1252" || t == "CP1252" || t == "ANSI1252" || t == "WINDOWS1252") return CodePage::Cp1252;
    if (t == "437" || t == "CP437" || t == "OEM437" || t == "IBM437") return CodePage::Cp437;
    if (t == "850" || t == "CP850" || t == "OEM850" || t == "IBM850") return CodePage::Cp850;
    if (t == "ISO88591" || t == "88591" || t == "LATIN1" || t == "28591") return CodePage::Latin1;
    return std::nullopt;
}

// Several drivers share a page, so going through driverFor() does not give back the same byte:
// 0x09 reads as cp437, for which driverFor() answers 0x01.
std::optional<CodePage> codePageFromDriver(std::uint8_t driver) {
    switch (driver) {
        case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11:
        case 0x15: case 0x18: case 0x19: case 0x1B:
            return CodePage::Cp437;
        case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14:
        case 0x16: case 0x1A: case 0x1D: case 0x25: case 0x37:
            return CodePage::Cp850;
        case 0x03: case 0x57: case 0x58: case 0x59:
            return CodePage::Cp1252;
        case 0xF0:
            return CodePage::Utf8;
        default:
            return std::nullopt;
    }
}

std::uint8_t driverFor(CodePage cp) {
    switch (cp) {
        case CodePage::Cp437: return 0x01;
        case CodePage::Cp850: return 0x02;
        case CodePage::Cp1252: return 0x03;
        case CodePage::Utf8: return 0xF0;
        case CodePage::Latin1: return 0x00;
    }
    return 0;
}

std::string decode(CodePage cp, std::string_view bytes) {
    std::string out;
    // Room for some characters growing in UTF-8; the string still grows if a quarter is not
    // enough.
    out.reserve(bytes.size() + bytes.size() / 4);
    if (cp == CodePage::Utf8) {
        for (std::size_t i = 0; i < bytes.size();) {
            char32_t c = 0;
            int n = readUtf8(bytes, i, &c);
            // One byte is replaced and reading goes on at the next, so a damaged sequence does not
            // swallow the characters after it. The bytes E2 28 A1 give U+FFFD, "(" and U+FFFD.
            if (n == 0) {
                appendUtf8(out, 0xFFFD);
                ++i;
            } else {
                out.append(bytes.substr(i, n));
                i += n;
            }
        }
        return out;
    }
    // Null for Latin-1, whose bytes from 0x80 on are code points of the same number.
    const char16_t* table = upperHalf(cp);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            appendUtf8(out, table ? table[b - 0x80] : b);
    }
    return out;
}

// The first bad character fails the whole call, so a caller does not get half a text. For a UTF-8
// page the bytes are copied as they are, but still checked.
Result<std::string> encode(CodePage cp, std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        int n = readUtf8(utf8, i, &c);
        if (n == 0) return fail("the text is not valid UTF-8");
        if (cp == CodePage::Utf8) {
            out.append(utf8.substr(i, n));
        } else {
            auto b = encodeOne(cp, c);
            if (!b)
                return fail("the character \"" + std::string(utf8.substr(i, n)) + "\" cannot be written in " +
                            codePageName(cp));
            out += static_cast<char>(*b);
        }
        i += n;
    }
    return out;
}

// Counts bytes in the file's page but cuts in the UTF-8 text. For "éé" and 3 bytes, a UTF-8 page
// keeps one "é" (2 + 2 is over 3), while cp1252 keeps both at a byte each. Whether the page can
// hold the characters is left to encode().
std::string fitToBytes(CodePage cp, std::string_view utf8, int bytes) {
    int used = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        int n = readUtf8(utf8, i, &c);
        // A malformed byte counts as one character, which also keeps the loop moving.
        if (n == 0) n = 1;
        const int cost = cp == CodePage::Utf8 ? n : 1;
        if (used + cost > bytes) break;
        used += cost;
        i += n;
    }
    return std::string(utf8.substr(0, i));
}

}  // namespace host::data::dbase
