#include "host/core/text.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// "ä" and "é" are two bytes, "€" three, "𝄞" four.
TEST(Text, SizeCountsCharacters) {
    EXPECT_EQ(Size(""), 0);
    EXPECT_EQ(Size("abc"), 3);
    EXPECT_EQ(Size("Käse"), 4);
    EXPECT_EQ(Size("€5"), 2);
    EXPECT_EQ(Size("𝄞x"), 2);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(Size("a\xFF" "b"), 3);  // a stray byte counts as one character
}

struct SearchCase {
    const char* s;
    const char* sub;
    long pos;
};

// 0 means not found, and an empty search text is never found. In "€€(" the bracket is byte 7 but
// character 3.
TEST(Text, SearchIsOneBasedByCharacters) {
    const SearchCase cases[] = {
        {"Form (:Form:)", "(", 6}, {"abc", "a", 1},     {"abc", "c", 3},      {"abc", "x", 0},
        {"abc", "", 0},            {"", "a", 0},        {"Käse (x)", "(", 6}, {"€€(", "(", 3},
        {"aäaä", "aä", 1},         {"xxaä", "aä", 3},   {"abc", "abcd", 0},   {"ABC", "b", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Search(c.s, c.sub), c.pos) << c.s << " / " << c.sub;
}

struct SubStrCase {
    const char* s;
    long start;
    long count;
    const char* out;
};

// A start of 0 counts as 1 without shortening the count, so (0, 2) on "abc" gives "ab". A count of
// 0 or less gives an empty text, and one past the end stops there.
TEST(Text, SubStrByCharacters) {
    const SubStrCase cases[] = {
        {"Form (:Form:)", 1, 4, "Form"},
        {"Form (:Form:)", 7, 6, ":Form:"},
        {"abc", 2, 0, ""},
        {"abc", 2, -1, ""},
        {"abc", 4, 1, ""},
        {"abc", 3, 10, "c"},
        {"abc", 0, 2, "ab"},
        {"Käse", 2, 2, "äs"},
        {"€uro€", 5, 1, "€"},
        {"𝄞ab", 1, 1, "𝄞"},
        {"", 1, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SubStr(c.s, c.start, c.count), c.out) << c.s << " " << c.start;
    EXPECT_EQ(SubStr("Käsebrot", 5), "brot");
    EXPECT_EQ(SubStr("abc", 9), "");
}

TEST(Text, CaseMappingAsciiAndLatin1) {
    EXPECT_EQ(Upper("form.fsl"), "FORM.FSL");
    EXPECT_EQ(Upper("käse àéîõü þ"), "KÄSE ÀÉÎÕÜ Þ");
    // ÷ lies exactly 32 above ×, the same distance as between the letter pairs, so a mapping by
    // offset alone would wrongly change it.
    EXPECT_EQ(Upper("ß÷ÿ€"), "ß÷ÿ€");  // no one-letter upper case in Latin-1
    EXPECT_EQ(Lower("ÄÖÜ×"), "äöü×");
    EXPECT_EQ(foldCase("FSELECT.DB"), "fselect.db");
    EXPECT_EQ(foldCase("ÀÉÞ"), "àéþ");
    EXPECT_EQ(foldCase("\xC3"), "\xC3");  // a cut-off character stays as it is
}

TEST(Text, Comparisons) {
    EXPECT_TRUE(textEquals("ja", "JA", true));
    EXPECT_FALSE(textEquals("ja", "JA", false));
    EXPECT_TRUE(textEquals("Ärger", "äRGER", true));
    // Letter case folded where the texts turn from plain ASCII to other
    // letters, and texts that differ before that or only in their length.
    EXPECT_TRUE(textEquals("Kunde Ä", "kUNDE ä", true));
    EXPECT_FALSE(textEquals("Kunde Ä", "Kundx ä", true));
    EXPECT_FALSE(textEquals("Amount", "Amoun", true));
    EXPECT_FALSE(textEquals("Kunde", "kundeä", true));
    EXPECT_FALSE(textEquals("Kundeä", "kunde", true));
    EXPECT_EQ(textCompare("a", "B", true), -1);
    EXPECT_EQ(textCompare("a", "B", false), 1);
    EXPECT_EQ(textCompare("x", "X", true), 0);
}

TEST(Text, Utf8Validity) {
    EXPECT_TRUE(isValidUtf8("Käse €𝄞"));
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_FALSE(isValidUtf8("\xFF"));
    EXPECT_FALSE(isValidUtf8("\xC3"));          // cut short
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
    // These bytes would decode to 0x110000, one past the last Unicode code point.
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));
}

TEST(Text, TrimAndCharacters) {
    EXPECT_EQ(trim(" \t a b \t"), "a b");
    EXPECT_EQ(trim("   "), "");
    auto cs = characters("aä€");
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[1], "ä");
    EXPECT_EQ(cs[2], "€");
}

// Line feed and tab pass through, while other control bytes, carriage return and 0x7F included,
// become \x and two upper-case hex digits. Bytes of multi-byte characters must stay as they are.
TEST(Text, ControlCharactersBecomeVisibleForATerminal) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"the table :db:orders can't be found", "the table :db:orders can't be found"},
        {"a\x1b[2Jb", "a\\x1B[2Jb"},
        {"line\r", "line\\x0D"},
        {"two\nlines\tand a tab", "two\nlines\tand a tab"},
        {"\x01\x7f", "\\x01\\x7F"},
        {"K\xc3\xa4se \xe2\x82\xac", "K\xc3\xa4se \xe2\x82\xac"},
    };
    for (const auto& c : cases) EXPECT_EQ(visibleControls(c.in), c.out) << c.in;
}

// A one-line cell shows each line break as an arrow and keeps one character
// per character, so a caret counted in the text stands where it is drawn.
TEST(Text, OneLineTextDrawsLineBreaksAsArrows) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"eins\nzwei", "eins\xE2\x86\xB5zwei"},
        {"eins\r\nzwei\r", "eins\xE2\x80\x8B\xE2\x86\xB5zwei\xE2\x86\xB5"},
        {"typed \xE2\x86\xB5 stays", "typed \xE2\x86\xB5 stays"},
        {"\n\n", "\xE2\x86\xB5\xE2\x86\xB5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oneLineText(c.in), c.out) << c.in;
        EXPECT_EQ(Size(oneLineText(c.in)), Size(c.in)) << c.in;
    }
}

}  // namespace
}  // namespace host
