// Typing into a table view's fields through the scripted desktop: each case
// types a text into a field of one type under a set of display formats, shows
// the field while it is typed into (the buffer as typed), leaves the field and
// posts the record. The table then holds the value meant, or the user got a
// message naming the field and nothing was written.
#include <gtest/gtest.h>

#include <sstream>

#include "host/data/cursor.h"
#include "host/data/table.h"
#include "host/scripted/scripted_desktop.h"
#include "host/ui/runtime.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

using namespace host;

namespace {

struct TypingCase {
    const char* type;     // field type code of the field F
    const char* formats;  // "std" the host's own, "zb" the main window's, "comma" std with the decimal comma,
                          // "y1" day.month and a two-digit year
    const char* typed;
    const char* stored;   // plain text of the stored value; nullptr: refused
    const char* message;  // the message of a refused text
};

std::ostream& operator<<(std::ostream& o, const TypingCase& c) {
    return o << c.type << " [" << c.formats << "] \"" << c.typed << "\"";
}

const TypingCase kCases[] = {
    // Numbers: partial texts are kept while typed; sign, point, exponent.
    {"N", "std", "12.5", "12.5", nullptr},
    {"N", "std", "-4", "-4", nullptr},
    {"N", "std", "0.5", "0.5", nullptr},
    {"N", "std", ".5", "0.5", nullptr},
    {"N", "std", "12.", "12", nullptr},
    {"N", "std", "+3", "3", nullptr},
    {"N", "std", "2.5e-2", "0.025", nullptr},
    {"N", "std", " 7 ", "7", nullptr},
    {"N", "std", "12..5", nullptr, "F: \"12..5\" is not a number"},
    {"N", "std", "-", nullptr, "F: \"-\" is not a number"},
    {"N", "std", "3,5", nullptr, "F: \"3,5\" is not a number"},
    {"N", "std", "1e", nullptr, "F: \"1e\" is not a number"},
    {"N", "comma", "3,5", "3.5", nullptr},
    {"N", "comma", "3.5", nullptr, "F: \"3.5\" is not a number"},
    // Whole numbers: fractions and values out of range are refused.
    {"S", "std", "-32768", "-32768", nullptr},
    {"S", "std", "32768", nullptr, "F: \"32768\" is not a whole number from -32768 to 32767"},
    {"S", "std", "1.5", nullptr, "F: \"1.5\" is not a whole number from -32768 to 32767"},
    {"S", "std", "2.0", "2", nullptr},
    {"I", "std", "4001", "4001", nullptr},
    {"I", "std", "2147483648", nullptr, "F: \"2147483648\" is not a whole number from -2147483648 to 2147483647"},
    // Dates: what the formats show, with leading zeros or without, and ISO.
    {"D", "zb", "1.7.1843", "1843-07-01", nullptr},
    {"D", "zb", "01.07.1843", "1843-07-01", nullptr},
    {"D", "std", "1843-07-01", "1843-07-01", nullptr},
    {"D", "std", "29.2.2024", "2024-02-29", nullptr},
    {"D", "zb", "31.2.2026", nullptr, "F: \"31.2.2026\" is not a date such as 24.12.2026"},
    {"D", "std", "1.7.", nullptr, "F: \"1.7.\" is not a date such as 24.12.2026"},
    // A year of one or two digits lies in the hundred years from 50 before
    // the host's year (2026: 1976..2075), whatever the format; more digits
    // are the year as typed.
    {"D", "zb", "1.5.42", "2042-05-01", nullptr},
    {"D", "std", "1.5.42", "2042-05-01", nullptr},
    {"D", "zb", "1.5.76", "1976-05-01", nullptr},
    {"D", "zb", "1.5.75", "2075-05-01", nullptr},
    {"D", "zb", "1.5.7", "2007-05-01", nullptr},
    {"D", "y1", "01.05.60", "2060-05-01", nullptr},
    {"D", "y1", "01.05.99", "1999-05-01", nullptr},
    {"D", "zb", "1.5.987", "0987-05-01", nullptr},
    {"D", "zb", "1.5.0042", "0042-05-01", nullptr},
    // Times.
    {"T", "std", "9:05", "09:05:00", nullptr},
    {"T", "zb", "21:05:07", "21:05:07", nullptr},
    {"T", "std", "24:00", nullptr, "F: \"24:00\" is not a time such as 13:45:00"},
    // Logicals: the format's texts and the usual words, letter case ignored.
    {"L", "zb", "ja", "True", nullptr},
    {"L", "zb", "NEIN", "False", nullptr},
    {"L", "std", "true", "True", nullptr},
    {"L", "std", "Y", "True", nullptr},
    {"L", "std", "0", "False", nullptr},
    {"L", "zb", "jo", nullptr, "F: \"jo\" is not ja or nein"},
    // Alpha as typed; an emptied field is blank.
    {"A10", "std", "Ada Byron", "Ada Byron", nullptr},
    // A memo takes text without a width; a typed arrow is no line break.
    {"M", "std", "eine Notiz, die l\xC3\xA4nger ist als jedes Feld der Tabelle", "eine Notiz, die l\xC3\xA4nger ist als jedes Feld der Tabelle", nullptr},
    {"M", "std", "eins \xE2\x86\xB5 zwei", "eins \xE2\x86\xB5 zwei", nullptr},
    {"N", "std", " ", "", nullptr},
};

class TypingCases : public ::testing::TestWithParam<TypingCase> {};

std::string transcript(const TypingCase& c, const std::filesystem::path& dir) {
    auto t = data::Table::create(dir / "x.db", {{"F", *data::FieldType::parse(c.type)}, {"Note", *data::FieldType::parse("A10")}});
    EXPECT_TRUE(ok(t));
    data::Aliases a;
    a.setBase(dir);
    a.addAlias("t", "Standard", ".");
    ui::Runtime rt(std::move(a));
    if (std::string(c.formats) == "zb") {
        rt.formats().FormatAdd("ZBDate", "dd1m1y3o(%d.%m.%y)");
        rt.formats().FormatAdd("ZBTime", "tna(),tnp(),th2m2s2o(%h:%m:%s)");
        rt.formats().FormatAdd("ZBLogical", "lt(\"ja\"),lf(\"nein\")");
        rt.formats().FormatSetDateDefault("ZBDate");
        rt.formats().FormatSetTimeDefault("ZBTime");
        rt.formats().FormatSetLogicalDefault("ZBLogical");
    }
    if (std::string(c.formats) == "comma") rt.formats().setDecimalComma(true);
    if (std::string(c.formats) == "y1") {
        rt.formats().FormatAdd("Y1Date", "dd2m2y1o(%d.%m.%y)");
        rt.formats().FormatSetDateDefault("Y1Date");
    }
    rt.clock().fixDate(Date{2026, 12, 31});
    std::istringstream script(std::string("key F9\ntype ") + scripted::quote(c.typed) +
                              "\nshow F\nkey Tab\nkey F9\ndump \":t:x\"\n");
    std::ostringstream out;
    scripted::ScriptedDesktop desktop(rt, script, out);
    rt.setDesktop(&desktop);
    EXPECT_TRUE(ok(rt.openTableView(":t:x")));
    desktop.runUntil([&rt] { return rt.windows().empty(); });
    desktop.finish();
    rt.setDesktop(nullptr);
    return out.str();
}

TEST_P(TypingCases, TheTableHoldsWhatWasMeant) {
    const TypingCase& c = GetParam();
    TempDir dir("typing");
    std::string out = transcript(c, dir.path);
    // While typed, the field shows the text exactly as typed.
    EXPECT_NE(std::string::npos, out.find("value F " + scripted::quote(c.typed) + "\n")) << out;
    if (c.stored) {
        EXPECT_NE(std::string::npos, out.find("record " + scripted::quote(c.stored) + " \"\"\n")) << out;
        EXPECT_EQ(std::string::npos, out.find("msginfo")) << out;
    } else {
        EXPECT_NE(std::string::npos, out.find("msginfo \"Data Entry\" " + scripted::quote(c.message) + "\n")) << out;
        EXPECT_EQ(std::string::npos, out.find("record ")) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Typing, TypingCases, ::testing::ValuesIn(kCases));

}  // namespace
