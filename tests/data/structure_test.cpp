/*
 * Checks type codes, the fit check and the coercion of field values, all in memory.
 * FieldType::parse turns a code into a letter with a width or decimals, and text() or storedText()
 * must give a text that parses back to the same. A FieldDef made of a name and such a type is then
 * what checkFits and coerceTo judge a Value against. The two differ in strictness: checkFits
 * refuses the text "3" for a number field, while coerceTo converts text it can read and gives no
 * value for the rest.
 */
#include "host/data/structure.h"

#include <gtest/gtest.h>

namespace host::data {
namespace {

TEST(FieldType, ParsesTheHostCodes) {
    struct Case {
        const char* text;
        bool ok;
        char code;
        int width;
    };
    // Widths run from 1 to 255, so A0 and A256 are refused, as is an A without a width. "A0040" is
    // refused although 40 is in range: the digits' form counts, not only their value.
    const Case cases[] = {
        {"A1", true, 'A', 1},   {"a40", true, 'A', 40}, {"A255", true, 'A', 255}, {"N", true, 'N', 0},
        {"s", true, 'S', 0},    {"I", true, 'I', 0},    {"D", true, 'D', 0},      {"T", true, 'T', 0},
        {"L", true, 'L', 0},    {"A", false, 0, 0},     {"A0", false, 0, 0},      {"A256", false, 0, 0},
        {"A-1", false, 0, 0},   {"A1x", false, 0, 0},   {"NN", false, 0, 0},      {"X", false, 0, 0},
        {"", false, 0, 0},      {"A0040", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto t = FieldType::parse(c.text);
        ASSERT_EQ(t.has_value(), c.ok) << c.text;
        if (!t) continue;
        EXPECT_EQ(t->code, c.code) << c.text;
        EXPECT_EQ(t->width, c.width) << c.text;
        EXPECT_EQ(FieldType::parse(t->text())->text(), t->text());
    }
}

TEST(FieldType, ANumberMayCarryTheDecimalsItShows) {
    struct Case { const char* text; int decimals; };
    // Decimals of -1 mean that none were stated, which is kept apart from N0, where zero was
    // stated.
    for (const Case& c : {Case{"N", -1}, Case{"N0", 0}, Case{"n4", 4}, Case{"N15", 15}}) {
        auto t = FieldType::parse(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->code, 'N') << c.text;
        EXPECT_EQ(t->decimals, c.decimals) << c.text;
        EXPECT_EQ(FieldType::parse(t->storedText())->decimals, c.decimals) << "read back as a table file keeps it";
    }
    for (const char* bad : {"N16", "N-1", "N1x", "N004", "S2", "I0"}) EXPECT_FALSE(FieldType::parse(bad)) << bad;
}

TEST(Structure, FieldIndexIgnoresCase) {
    Structure s{{{"Category", {'A', 1}}, {"Value", {'A', 40}}}, {}};
    EXPECT_EQ(s.fieldIndex("VALUE"), 1);
    EXPECT_EQ(s.fieldIndex("category"), 0);
    EXPECT_FALSE(s.fieldIndex("Name").has_value());
}

TEST(Structure, ValuesFitTheirFieldsOrSayWhy) {
    const FieldDef a3{"Code", {'A', 3}}, n{"Size", {'N', 0}}, sm{"Count", {'S', 0}}, d{"Date", {'D', 0}},
        l{"Flag", {'L', 0}};
    struct Case {
        const FieldDef* f;
        Value v;
        bool fits;
    };
    // A blank Value() fits, an undefined one does not. A whole number is judged by its range, not
    // its own type: a LongInt of 32767 fits S, 32768 does not. The single byte \xff is within the
    // width but is not valid UTF-8.
    const Case cases[] = {
        {&a3, Value(), true},
        {&a3, Value("abc"), true},
        {&a3, Value("äöü"), true},  // characters, not bytes
        {&a3, Value("abcd"), false},
        {&a3, Value(SmallInt(1)), false},
        {&a3, Value(std::string("\xff")), false},
        {&n, Value(2.5), true},
        {&n, Value(SmallInt(3)), true},
        {&n, Value("3"), false},
        {&sm, Value(LongInt(32767)), true},
        {&sm, Value(LongInt(32768)), false},
        {&sm, Value(1.5), false},
        {&d, Value(Date{2024, 2, 29}), true},
        {&d, Value(Date{2023, 2, 29}), false},
        {&l, Value(true), true},
        {&l, Value::undefined(), false},
    };
    for (const auto& c : cases) {
        auto fits = checkFits(*c.f, c.v);
        EXPECT_EQ(fits.ok(), c.fits) << c.f->name << " " << plainText(c.v);
        if (!fits) {
            EXPECT_FALSE(fits.reason().empty());
        }
    }
    EXPECT_NE(checkFits(a3, Value("abcd")).reason().find("3"), std::string::npos);  // names the width
}

TEST(Structure, CoercesWhereTheHostWould) {
    const FieldDef a40{"Value", {'A', 40}}, n{"Size", {'N', 0}}, sm{"Count", {'S', 0}}, d{"Date", {'D', 0}},
        t{"Time", {'T', 0}}, l{"Flag", {'L', 0}};
    struct Case {
        const FieldDef* f;
        Value in;
        std::optional<Value> out;
    };
    // Text that can't be converted gives no value, never a clipped one: "70000" is beyond S and is
    // not wrapped. Empty text becomes blank, and "09:05" gets zero seconds.
    const Case cases[] = {
        {&a40, Value(SmallInt(100)), Value("100")},
        {&a40, Value(""), Value()},
        {&n, Value(SmallInt(3)), Value(3.0)},
        {&n, Value(" 2.5 "), Value(2.5)},
        {&n, Value("2,5"), std::nullopt},
        {&sm, Value("12"), Value(SmallInt(12))},
        {&sm, Value("70000"), std::nullopt},
        {&d, Value("2024-01-31"), Value(Date{2024, 1, 31})},
        {&d, Value("2024-02-30"), std::nullopt},
        {&t, Value("09:05"), Value(TimeOfDay{9, 5, 0})},
        {&l, Value("TRUE"), Value(true)},
        {&l, Value("yes"), std::nullopt},
        {&sm, Value::undefined(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = coerceTo(*c.f, c.in);
        // Stops on a mismatch, so that c.out is read below only when it holds a value.
        ASSERT_EQ(got.has_value(), c.out.has_value()) << c.f->name << " " << plainText(c.in);
        if (got) {
            EXPECT_EQ(*got, *c.out) << c.f->name << " " << plainText(c.in);
        }
    }
}

}  // namespace
}  // namespace host::data
