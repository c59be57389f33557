// The host's two pattern languages, a value's pattern and a file name's mask,
// matched character by character, with a fast path for ASCII text.
#include "host/data/pattern.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "host/core/text.h"
#include "host/data/filesystem.h"

namespace host::data {

namespace {

// One item of a pattern or mask: any run, any one character, or one
// literal character (already case-folded when case is ignored).
struct Item {
    enum Kind { Run, One, Literal } kind;
    std::string text;
};

std::vector<std::string> valueChars(std::string_view value, bool ignoreCase) {
    std::vector<std::string> out;
    for (auto c : characters(value)) out.emplace_back(ignoreCase ? foldCase(c) : std::string(c));
    return out;
}

// Search pattern items. ".." is read from the left, so "..." is a run
// followed by a literal point.
std::vector<Item> patternItems(std::string_view pattern, bool ignoreCase) {
    std::vector<Item> items;
    auto cs = characters(pattern);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (cs[i] == "." && i + 1 < cs.size() && cs[i + 1] == ".") {
            items.push_back({Item::Run, {}});
            ++i;
        } else if (cs[i] == "@") {
            items.push_back({Item::One, {}});
        } else {
            items.push_back({Item::Literal, ignoreCase ? foldCase(cs[i]) : std::string(cs[i])});
        }
    }
    return items;
}

std::vector<Item> maskItems(std::string_view mask) {
    std::vector<Item> items;
    for (auto c : characters(mask)) {
        if (c == "*")
            items.push_back({Item::Run, {}});
        else if (c == "?")
            items.push_back({Item::One, {}});
        else
            items.push_back({Item::Literal, foldCase(c)});
    }
    return items;
}

// A pattern (or a mask) with runs side by side made one run (they match
// alike), or nullopt when its other items take more than `most` characters
// of a value, which then cannot match: a long pattern over a short value
// is never taken apart. A character is one to four bytes, and a byte that
// continues none starts one, so the first bytes, and a quarter of all the
// bytes, count at most the characters taken.
std::optional<std::string> squeezed(std::string_view p, bool mask, std::size_t most) {
    std::string out;
    std::size_t starts = 0, bytes = 0;
    bool afterRun = false;
    for (std::size_t i = 0; i < p.size();) {
        const std::size_t run = mask ? (p[i] == '*' ? 1 : 0) : (p[i] == '.' && i + 1 < p.size() && p[i + 1] == '.' ? 2 : 0);
        if (run) {
            if (!afterRun) out.append(p.substr(i, run));
            afterRun = true;
            i += run;
            continue;
        }
        afterRun = false;
        out += p[i];
        ++bytes;
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) ++starts;
        if (std::max(starts, (bytes + 3) / 4) > most) return std::nullopt;
        ++i;
    }
    return out;
}

// The whole value against the items; a run is tried short first and widened
// on a later mismatch (the last run only: enough for runs that match anything).
bool matchItems(const std::vector<std::string>& v, const std::vector<Item>& p) {
    std::size_t vi = 0, pi = 0;
    std::size_t runAt = std::string::npos, runFrom = 0;
    while (vi < v.size()) {
        if (pi < p.size() && p[pi].kind == Item::Run) {
            runAt = pi++;
            runFrom = vi;
        } else if (pi < p.size() && (p[pi].kind == Item::One || p[pi].text == v[vi])) {
            ++pi;
            ++vi;
        } else if (runAt != std::string::npos) {
            pi = runAt + 1;
            vi = ++runFrom;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == Item::Run) ++pi;
    return pi == p.size();
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// matchItems for a value and a pattern of ASCII text, read in place: each
// character is a byte, and folding is the ASCII lower case (as foldCase does
// it). The pattern's items are read from its bytes as patternItems reads them.
bool matchAscii(std::string_view v, std::string_view p, bool ignoreCase) {
    auto fold = [ignoreCase](char c) { return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    auto runAt = [&](std::size_t i) { return i + 1 < p.size() && p[i] == '.' && p[i + 1] == '.'; };
    std::size_t vi = 0, pi = 0;
    std::size_t afterRun = std::string::npos, runFrom = 0;
    while (vi < v.size()) {
        if (runAt(pi)) {
            pi += 2;
            afterRun = pi;
            runFrom = vi;
        } else if (pi < p.size() && (p[pi] == '@' || fold(p[pi]) == fold(v[vi]))) {
            ++pi;
            ++vi;
        } else if (afterRun != std::string::npos) {
            pi = afterRun;
            vi = ++runFrom;
        } else {
            return false;
        }
    }
    while (runAt(pi)) pi += 2;
    return pi == p.size();
}

}  // namespace

bool matchesPattern(const std::string& value, const std::string& pattern, bool ignoreCase) {
    if (isAscii(value) && isAscii(pattern)) return matchAscii(value, pattern, ignoreCase);
    auto chars = valueChars(value, ignoreCase);
    auto items = squeezed(pattern, false, chars.size());
    return items && matchItems(chars, patternItems(*items, ignoreCase));
}

std::string patternPrefix(const std::string& pattern) {
    std::size_t run = pattern.find("..");
    std::size_t one = pattern.find('@');
    return pattern.substr(0, std::min(run, one));
}

bool matchesMask(const std::string& fileName, const std::string& mask) {
    auto name = valueChars(fileName, true);
    auto matches = [&](std::string_view m) {
        auto items = squeezed(m, true, name.size());
        return items && matchItems(name, maskItems(*items));
    };
    if (matches(mask)) return true;
    // "x.*" also takes a name without extension: "*.*" means every file.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        extensionStart(fileName) == std::string::npos)
        return matches(std::string_view(mask).substr(0, mask.size() - 2));
    return false;
}

}  // namespace host::data
