/*
 * Checks how display formats are parsed, applied, registered and used as defaults. The first tests
 * put specifications straight through parse and apply; the later ones go through a Formats object,
 * whose StrVal picks the default format for the kind of value. Each test makes its own Formats, so
 * added names and changed defaults do not reach the next one. The launcher's three formats appear
 * both as bare specifications and as registered defaults.
 */
#include "host/core/formats.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Day, month, hour and the rest have single digits, so that a missing or an extra leading zero
// shows in the text.
const Date kDate{2024, 3, 7};
const TimeOfDay kMorning{9, 5, 7};
// Twelve hours after kMorning: on a 12-hour clock the two differ only in their am or pm text.
const TimeOfDay kEvening{21, 5, 7};
// Midnight and half past noon are the cases where a 12-hour clock must show 12 rather than 0.
const TimeOfDay kMidnight{0, 0, 0};
const TimeOfDay kNoon{12, 30, 0};

// Folds the three outcomes into one string, so that a single table can expect a text, "no value"
// for a value of the wrong kind, or a refusal with its reason.
std::string show(const std::string& spec, const Value& v) {
    auto f = Formats::parse(spec);
    if (!f) return "refused: " + f.reason();
    auto s = Formats::apply(*f, v);
    return s ? *s : "no value";
}

struct Shown {
    const char* spec;
    Value value;
    const char* text;
};

TEST(Formats, WellFormedSpecifications) {
    // A specification starts with its kind, d, t or l, followed by part codes with a digit for the
    // form and by o() for the layout. The digit picks the width: the year 987 is "987" with y2 and
    // "0987" with y3, while y1 cuts 2024 to "24". Empty tna() and tnp() texts give the 24-hour
    // clock, so 21:05:07 stays as it is; with " am" and " pm" it becomes "9:05 pm", and midnight
    // "12:00 am".
    const Shown cases[] = {
        // the launcher's three
        {"dd1m1y3o(%d.%m.%y)", kDate, "7.3.2024"},
        {"tna(),tnp(),th2m2s2o(%h:%m:%s)", kMorning, "09:05:07"},
        {"tna(),tnp(),th2m2s2o(%h:%m:%s)", kEvening, "21:05:07"},
        {"tna(),tnp(),th2m2s2o(%h:%m:%s)", kMidnight, "00:00:00"},
        {"lt(\"ja\"),lf(\"nein\")", Value(true), "ja"},
        {"lt(\"ja\"),lf(\"nein\")", Value(false), "nein"},
        // others
        {"dd2m2y3o(%d.%m.%y)", kDate, "07.03.2024"},
        {"dm2d2y1o(%m/%d/%y)", kDate, "03/07/24"},
        {"dd1m3y3o(%d %m %y)", kDate, "7 Mar 2024"},
        {"dd1m4y3o(%d. %m %y)", kDate, "7. March 2024"},
        {"dy3m2d2o(%y-%m-%d)", kDate, "2024-03-07"},
        {"dy2o(%y)", Value(Date{987, 1, 1}), "987"},
        {"dy3o(%y)", Value(Date{987, 1, 1}), "0987"},
        {"dd1,dm1,dy3o(%d.%m.%y)", kDate, "7.3.2024"},
        {"dd1m1", kDate, "7.3"},                      // no o(): the coded parts in order
        {"d", kDate, "07.03.2024"},                   // no codes: all parts
        {"do(%d/%m/%y 100%%)", kDate, "07/03/2024 100%"},
        {"do(%x)", kDate, "%x"},
        {"do(\"(%d)\")", kDate, "(07)"},              // quoted layout may hold ")"
        {"th1m2o(%h:%m)", kMorning, "9:05"},
        {"th2m2s2", kMorning, "09:05:07"},
        {"tna( am),tnp( pm),th1m2o(%h:%m)", kEvening, "9:05 pm"},
        {"tna( am),tnp( pm),th1m2o(%h:%m)", kMorning, "9:05 am"},
        {"tna( am),tnp( pm),th1m2o(%h:%m)", kMidnight, "12:00 am"},
        {"tna(AM),tnp(PM),th2m2o(%h.%m)", kNoon, "12.30PM"},
        {"tna(),tnp(),th1s1o(%h-%s)", Value(TimeOfDay{7, 0, 3}), "7-3"},
        {"lt(\"Yes\"), lf(\"No\")", Value(true), "Yes"},
        {"lt(\"a \\\"b\\\"\")", Value(true), "a \"b\""},
        {"lf(\"aus\")", Value(true), "True"},          // a missing text keeps its default
        {"lt(\"\"),lf(\"x\")", Value(true), ""},
        {"dd1m1y3o(%d.%m.%y)", Value(), ""},           // blank shows nothing
        {"dd1m1y3o(%d.%m.%y)", kMorning, "no value"},  // a time is no date
        {"lt(\"ja\")", Value(SmallInt{1}), "no value"},
    };
    // The specification is added to the failure text because many rows share the same value.
    for (const auto& c : cases) EXPECT_EQ(show(c.spec, c.value), c.text) << c.spec;
}

// Each specification is tried twice: parse must refuse it with a reason, and FormatAdd must refuse
// it without leaving the name behind.
TEST(Formats, MalformedSpecificationsAreRefused) {
    const char* const bad[] = {
        "",                         // empty
        "   ",                      // empty
        "dd1,",                     // empty item
        ",dd1",                     // empty item
        "dd1,,dm1",                 // empty item
        "xd1",                      // unknown kind
        "Dd1",                      // kinds are lower case
        "dd1q2",                    // unknown code
        "dh2",                      // hours in a date
        "ty3",                      // year in a time
        "lo(x)",                    // no layout for Logicals
        "dd",                       // code without digit
        "dd9",                      // unknown form
        "dd0",                      // unknown form
        "th3",                      // unknown form
        "dm5",                      // unknown form
        "dd1d2",                    // given twice
        "dd1,dd2",                  // given twice
        "do(a)o(b)",                // layout twice
        "dd1o(%d",                  // unclosed parenthesis
        "dd1o",                     // no parenthesis
        "tna(x,tnp(y",              // unclosed parenthesis
        "tnx()",                    // unknown code
        "lt(ja)",                   // missing quotes
        "lt(\"ja)",                 // unclosed quote
        "lt(\"ja\"",                // unclosed parenthesis
        "lt(\"ja\"x)",              // something after the quote
        "dd1m1,th2",                // kind mismatch
        "lt(\"ja\"),dd1",           // kind mismatch
        "dd1 m1",                   // blank inside an item
        "dd1o(x)y",                 // "y" without digit after the layout
    };
    for (const char* spec : bad) {
        auto f = Formats::parse(spec);
        // An ASSERT, because reason() below is asked of a refusal; a specification that parsed
        // would have none to give.
        ASSERT_FALSE(f) << spec;
        EXPECT_FALSE(f.reason().empty()) << spec;
        // A new object for each specification, so that a name wrongly added by one cannot affect
        // the check of the next.
        Formats fs;
        EXPECT_FALSE(fs.FormatAdd("Bad", spec)) << spec;
        EXPECT_FALSE(fs.FormatExist("Bad")) << spec;
    }
}

// A number field that sets its decimals shows each value with exactly as
// many, rounded, in the decimal sign of the moment.
TEST(Formats, NumbersWithTheDecimalsOfTheirField) {
    Formats f;
    // A count of -1 stands for a field that sets no decimals: 18.9 then stays "18.9", where a
    // count of 2 gives "18.90". Rounding -0.001 to two places must also drop the minus sign, and
    // large numbers get no grouping.
    const struct {
        double number;
        int decimals;
        const char* text;
    } cases[] = {{18.9, 2, "18.90"}, {18.9, -1, "18.9"}, {7.5, 0, "8"}, {0.005, 2, "0.01"}, {-0.001, 2, "0.00"},
                 {1234567.891, 2, "1234567.89"}, {-2.5, 3, "-2.500"}};
    for (const auto& c : cases) EXPECT_EQ(f.StrVal(Value(c.number), c.decimals), c.text) << c.number;
    // The same object is switched over, which shows that the sign is looked up at each call and
    // not settled when the object is made.
    f.setDecimalComma(true);
    EXPECT_EQ(f.StrVal(Value(18.9), 2), "18,90");
    EXPECT_EQ(f.StrVal(Value(LongInt{12}), 2), "12") << "only a Number field has decimals";
}

// The state before any FormatAdd. The date is padded here, "07.03.2024", unlike the launcher's
// "7.3.2024", and a blank value gives an empty text.
TEST(Formats, InitialDefaults) {
    Formats f;
    EXPECT_EQ(f.StrVal(kMorning), "09:05:07");
    EXPECT_EQ(f.StrVal(kEvening), "21:05:07");
    EXPECT_EQ(f.StrVal(kDate), "07.03.2024");
    EXPECT_EQ(f.StrVal(Value(true)), "True");
    EXPECT_EQ(f.StrVal(Value(false)), "False");
    EXPECT_EQ(f.StrVal(Value(SmallInt{-5})), "-5");
    EXPECT_EQ(f.StrVal(Value(LongInt{70000})), "70000");
    EXPECT_EQ(f.StrVal(Value(1.5)), "1.5");
    EXPECT_EQ(f.StrVal(Value("as is")), "as is");
    EXPECT_EQ(f.StrVal(Value()), "");
    // Found although written in lower case: format names are compared without regard to case.
    EXPECT_TRUE(f.FormatExist("stddate"));
}

// What the main window's SetFormats does, twice.
TEST(Formats, LauncherFormatsBecomeDefaults) {
    Formats f;
    // The second round stands for a main window opened again on the same formats: the names exist
    // by then, so the adds are skipped, yet setting the defaults must still succeed.
    for (int round = 0; round < 2; ++round) {
        if (!f.FormatExist("ZBDate")) {
            // Fails if the format added in the first round is not found in the second.
            EXPECT_EQ(round, 0);
            EXPECT_TRUE(f.FormatAdd("ZBDate", "dd1m1y3o(%d.%m.%y)"));
        }
        EXPECT_TRUE(f.FormatSetDateDefault("ZBDate"));
        if (!f.FormatExist("ZBTime")) {
            EXPECT_TRUE(f.FormatAdd("ZBTime", "tna(),tnp(),th2m2s2o(%h:%m:%s)"));
        }
        EXPECT_TRUE(f.FormatSetTimeDefault("ZBTime"));
        if (!f.FormatExist("ZBLogical")) {
            EXPECT_TRUE(f.FormatAdd("ZBLogical", "lt(\"ja\"),lf(\"nein\")"));
        }
        EXPECT_TRUE(f.FormatSetLogicalDefault("ZBLogical"));
    }
    // The date and the Logicals prove that the new defaults are in force, since their texts differ
    // from the initial ones. The time reads "09:05:07" under both formats.
    EXPECT_EQ(f.StrVal(kDate), "7.3.2024");
    EXPECT_EQ(f.StrVal(kMorning), "09:05:07");
    EXPECT_EQ(f.StrVal(Value(true)), "ja");
    EXPECT_EQ(f.StrVal(Value(false)), "nein");
    EXPECT_EQ(f.dateDefault(), "ZBDate");
    EXPECT_TRUE(f.FormatExist("zbtime"));
}

TEST(Formats, DefaultsNeedTheirKind) {
    Formats f;
    // The rest of the test needs this format, hence an ASSERT.
    ASSERT_TRUE(f.FormatAdd("T12", "tna( am),tnp( pm),th1m2o(%h:%m)"));
    EXPECT_FALSE(f.FormatSetDateDefault("T12"));
    EXPECT_FALSE(f.FormatSetLogicalDefault("T12"));
    EXPECT_FALSE(f.FormatSetTimeDefault("Unknown"));
    // The refused calls above must leave the earlier default in place.
    EXPECT_EQ(f.timeDefault(), "StdTime");
    EXPECT_TRUE(f.FormatSetTimeDefault("t12"));
    EXPECT_EQ(f.StrVal(kEvening), "9:05 pm");
    // format() takes the format by name and does not depend on the defaults. A value of another
    // kind and an unknown name both give no value.
    EXPECT_EQ(f.format("T12", kMorning), "9:05 am");
    EXPECT_EQ(f.format("T12", kDate), std::nullopt);
    EXPECT_EQ(f.format("Nope", kDate), std::nullopt);
}

TEST(Formats, AddReplacesUserFormatsNotBuiltIns) {
    Formats f;
    ASSERT_TRUE(f.FormatAdd("Mine", "dd1m1y3o(%d.%m.%y)"));
    ASSERT_TRUE(f.FormatSetDateDefault("Mine"));
    // The same name in other case replaces the first definition. The default refers to the format
    // by name, so the next StrVal shows the new layout without another FormatSetDateDefault.
    ASSERT_TRUE(f.FormatAdd("MINE", "dy3m2d2o(%y-%m-%d)"));
    EXPECT_EQ(f.StrVal(kDate), "2024-03-07");
    // Built-in formats cannot be replaced, and an empty name is refused; the last line checks that
    // StdTime still shows all three parts, which "th1" would not.
    EXPECT_FALSE(f.FormatAdd("StdTime", "th1"));
    EXPECT_FALSE(f.FormatAdd("", "th1"));
    EXPECT_EQ(f.format("StdTime", kMorning), "09:05:07");
}

}  // namespace
}  // namespace host
