#include "host/data/pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace host::data {
namespace {

struct PatternCase {
    const char* value;
    const char* pattern;
    bool ignoreCase;
    bool match;
};

TEST(Pattern, SearchPatterns) {
    const PatternCase cases[] = {
        {"Form (:Form:)", "Form..", false, true},
        {"Form (:Form:)", "..(:Form:)", false, true},
        {"Form (:Form:)", "form..", false, false},
        {"Form (:Form:)", "form..", true, true},
        {"abc", "abc", false, true},
        {"abc", "ab", false, false},  // the whole value must match
        {"abc", "a@c", false, true},
        {"abbc", "a@c", false, false},
        {"ac", "a@c", false, false},
        {"", "..", false, true},
        {"", "@", false, false},
        {"", "", false, true},
        {"x", "", false, false},
        {"a..b", "a..b", false, true},
        {"axyzb", "a..b", false, true},
        {"a%b", "a%b", false, true},  // SQL wildcards stand for themselves
        {"axb", "a%b", false, false},
        {"a_b", "a_b", false, true},
        {"axb", "a_b", false, false},
        {"a*b", "a*b", false, true},
        {"axb", "a*b", false, false},
        {"[x]", "[x]", false, true},
        {"x", "[x]", false, false},
        {"Käse", "K@se", false, true},  // one character, not one byte
        {"KÄSE", "käse", true, true},
        {"KÄSE", "käse", false, false},
        {"€€x", "@@x", false, true},
        {"abcabd", "..ab@", false, true},
        {"mississippi", "..ss..ss..", false, true},
        {"mississippi", "..ss..ss..ss..", false, false},
        {"file.", "file...", false, true},  // ".." then a point
        {"file", "file...", false, false},
        {"Käse", "K........se", false, true},  // runs side by side are one run
        {"Käse", "..K..@..s..e..@", false, false},  // more characters than the value has
        {"Käse", "..K..@..s..e..", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.value, c.pattern, c.ignoreCase), c.match) << c.value << " ~ " << c.pattern;
}

// ASCII text is matched byte by byte in place; text with other characters
// character by character. A leading "ä" on both sides takes the second way
// and must not change the answer.
TEST(Pattern, AsciiTextMatchesAsAnyOther) {
    // The fixed seed draws the same texts in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Few letters make matches frequent. Both cases of one letter exercise ignoreCase, and "." and
    // "@" turn up as wildcards in the pattern and as plain characters in the value.
    const std::string letters = "aAb.@";
    auto text = [&](std::size_t most) {
        std::string t;
        // The length is drawn once, from 0 to most, so empty values and empty patterns occur too.
        for (std::size_t n = rng() % (most + 1); n > 0; --n) t += letters[rng() % letters.size()];
        return t;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string v = text(6), p = text(6);
        const bool ignoreCase = rng() % 2;
        ASSERT_EQ(matchesPattern(v, p, ignoreCase), matchesPattern("ä" + v, "ä" + p, ignoreCase))
            << v << " ~ " << p << (ignoreCase ? " (case ignored)" : "");
    }
}

TEST(Pattern, Prefix) {
    EXPECT_EQ(patternPrefix("Form.."), "Form");
    // The earlier wildcard ends the prefix: "@" comes before "..".
    EXPECT_EQ(patternPrefix("ab@c..d"), "ab");
    EXPECT_EQ(patternPrefix("..x"), "");
    EXPECT_EQ(patternPrefix("plain%_"), "plain%_");
    // A single point is ordinary text; it takes two in a row to make a wildcard.
    EXPECT_EQ(patternPrefix("a.b"), "a.b");
}

struct MaskCase {
    const char* name;
    const char* mask;
    bool match;
};

TEST(Pattern, ListingMasks) {
    const MaskCase cases[] = {
        {"SALES.RSL", "*.r?l", true},
        {"sales.rsl", "*.R?L", true},
        {"sales.rxl", "*.r?l", true},
        {"sales.rl", "*.r?l", false},
        {"sales.rsll", "*.r?l", false},
        {"zorl.fsl", "*.f?l", true},
        {"fselect.db", "*.db*", true},
        {"old.dbf", "*.db*", true},
        {"x.qbe", "*.qbe", true},
        {"x.qbe.bak", "*.qbe", false},
        {"a.b.qbe", "*.qbe", true},
        {"README", "*.*", true},  // ".*" also takes a name without extension
        {"name.", "*.*", true},
        {".profile", "*.*", true},
        {"a.b.c", "*.*", true},
        {"README", "*", true},
        {"README", "R*.*", true},
        {"README", "X*.*", false},
        {"README", "*.f?l", false},
        {"a.b", "*b.*", false},  // "a" has no "b" before its extension
        {"ab", "*b.*", true},
        {"Käse.fsl", "K?se.*", true},
        {"a%b.txt", "a%b.txt", true},
        {"axb.txt", "a%b.txt", false},
        {"a[b].txt", "a[b].txt", true},
        {"", "*", true},
        // Runs side by side are one run; a mask of more characters than the name never matches.
        {"Käse.fsl", "K**?**se.***", true},
        {"Käse", "K???se", false},
        {"Käse", "K???", true},
        {"README", "*.*?", false},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

}  // namespace
}  // namespace host::data
