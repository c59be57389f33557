/*
 * Pins down how a Value turns into SmallInt, LongInt and text, how logicalNot treats the empty
 * states, and which year, month and day triples isValidDate accepts. Input that has no exact
 * integer in range must give std::nullopt, not a clamped or rounded number. The larger groups are
 * tables of input and expected result walked by a loop, and no state passes from one test to the
 * next.
 */
#include "host/core/value.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct SmallIntCase {
    Value in;
    std::optional<SmallInt> out;
};

TEST(Value, TextAndNumbersToSmallInt) {
    // Text converts when, without the blanks and tabs at its ends, it is an optional sign and
    // decimal digits from -32768 to 32767: "\t-12\t" gives -12, but "- 1" and "1e3" give nothing.
    // Other number types must be whole and in range, so 12.0 gives 12 while 12.5 and LongInt 40000
    // are refused. A logical value does not count as a number.
    const SmallIntCase cases[] = {
        {Value("0"), 0},
        {Value("42"), 42},
        {Value("  7 "), 7},
        {Value("\t-12\t"), -12},
        {Value("+5"), 5},
        {Value("007"), 7},
        {Value("32767"), 32767},
        {Value("-32768"), -32768},
        {Value("32768"), std::nullopt},
        {Value("40000"), std::nullopt},
        {Value("-32769"), std::nullopt},
        {Value("99999999999999999999999"), std::nullopt},
        {Value(""), std::nullopt},
        {Value("   "), std::nullopt},
        {Value("1.000"), std::nullopt},
        {Value("1,5"), std::nullopt},
        {Value("abc"), std::nullopt},
        {Value("12abc"), std::nullopt},
        {Value("- 1"), std::nullopt},
        {Value("+"), std::nullopt},
        {Value("--1"), std::nullopt},
        {Value("1e3"), std::nullopt},
        {Value("0x10"), std::nullopt},
        {Value(), std::nullopt},
        {Value::undefined(), std::nullopt},
        {Value(true), std::nullopt},
        {Value(SmallInt{-3}), -3},
        {Value(LongInt{40000}), std::nullopt},
        {Value(LongInt{-200}), -200},
        {Value(12.0), 12},
        {Value(12.5), std::nullopt},
        {Value(1e9), std::nullopt},
    };
    // The input's text labels a failing row; for blank and undefined inputs that label is empty.
    for (const auto& c : cases) EXPECT_EQ(toSmallInt(c.in), c.out) << plainText(c.in);
}

TEST(Value, TextToLongInt) {
    EXPECT_EQ(toLongInt(Value(" 40000 ")), 40000);
    EXPECT_EQ(toLongInt(Value("2147483647")), 2147483647);
    EXPECT_EQ(toLongInt(Value("-2147483648")), std::numeric_limits<LongInt>::min());
    // One above the largest LongInt is refused and does not wrap round to the negative end.
    EXPECT_EQ(toLongInt(Value("2147483648")), std::nullopt);
    EXPECT_EQ(toLongInt(Value("1.0")), std::nullopt);
    EXPECT_EQ(toLongInt(Value(SmallInt{5})), 5);
    EXPECT_EQ(toLongInt(Value()), std::nullopt);
}

TEST(Value, LogicalNot) {
    EXPECT_EQ(logicalNot(Value(true)), Value(false));
    EXPECT_EQ(logicalNot(Value(false)), Value(true));
    // Blank and undefined part ways here: the negation of blank counts as true, that of undefined
    // stays undefined and so is not true.
    EXPECT_TRUE(isTrue(logicalNot(Value())));
    EXPECT_TRUE(logicalNot(Value::undefined()).isUndefined());
    EXPECT_FALSE(isTrue(logicalNot(Value::undefined())));
    EXPECT_FALSE(isTrue(logicalNot(Value("x"))));
    // Numbers are not read as logical values, so even the negation of 0 is not true.
    EXPECT_FALSE(isTrue(logicalNot(Value(SmallInt{0}))));
}

TEST(Value, PlainText) {
    EXPECT_EQ(plainText(Value(true)), "True");
    EXPECT_EQ(plainText(Value(false)), "False");
    EXPECT_EQ(plainText(Value(SmallInt{-7})), "-7");
    EXPECT_EQ(plainText(Value(LongInt{123456})), "123456");
    EXPECT_EQ(plainText(Value(2.5)), "2.5");
    // A whole double loses its decimal point, so its text equals that of the integer 3.
    EXPECT_EQ(plainText(Value(3.0)), "3");
    EXPECT_EQ(plainText(Value(-0.25)), "-0.25");
    EXPECT_EQ(plainText(Value("Käse")), "Käse");
    EXPECT_EQ(plainText(Value(Date{2024, 3, 7})), "2024-03-07");
    EXPECT_EQ(plainText(Value(TimeOfDay{9, 5, 7})), "09:05:07");
    EXPECT_EQ(plainText(Value()), "");
    EXPECT_EQ(plainText(Value::undefined()), "");
}

// The one calendar rule that text, table files, dBASE files, scripts and the
// command line's --date all check dates by.
TEST(Value, DatesOfTheCalendar) {
    struct Case {
        std::int64_t y, m, d;
        bool valid;
    };
    // 1900 divides by 100 but not by 400 and has no 29 February; 2000 has one. Years run from 1 to
    // 9999. In the last two rows the low 32 bits alone (2024 and 1) would pass as valid.
    const Case cases[] = {
        {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 30, true},  {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 13, 1, false},
        {2024, 0, 1, false},  {2024, 1, 0, false},  {1, 1, 1, true},      {0, 12, 31, false},
        {9999, 12, 31, true}, {10000, 1, 1, false}, {-4, 2, 29, false},
        // A script's integers are checked before they are narrowed into a Date.
        {std::int64_t(1) << 32 | 2024, 1, 1, false}, {2024, std::int64_t(1) << 32 | 1, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
}

}  // namespace
}  // namespace host
