// Reading report files: what a malformed file says, and that a report saved
// back keeps what it was given, keys this version does not know included.
#include <gtest/gtest.h>

#include "host/report/report_file.h"

using namespace host::report;

namespace {

// Feeds report files as JSON text to parseReport, with no tables opened, and checks what comes
// back. A refused text gives a result that tests false and carries a reason; an accepted one gives
// a report whose fields are compared directly. Saving is checked by turning a parsed report into
// text with reportToJson and parsing that text again. The two directions depend on each other: a
// key that one of them drops shows up as a difference after the round trip.
const char* const kMinimal = R"({"kind": "report", "dataModel": [{"table": ":db:t"}]})";

TEST(ReportFile, MalformedFilesSayWhatAndWhere) {
    // Each text is meant to break one rule, so that the reason can come from that rule alone. The
    // oversized numbers are picked for what they become in 32 bits: 4294978202 would wrap to
    // 10906, a believable page width, and 4294967297 to 1. -16777217 lies just one below the lower
    // limit.
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"{\n  \"kind\": \"report\",\n  \"name\" \"x\"\n}", "the file is not valid JSON at line 3, column 12"},
        {"[1, 2]", "the file is not a JSON object"},
        {"{\"kind\": \"report\", \"w\": 1e999999}", "the file is not valid JSON: number overflow"},
        {R"({"kind": "form", "dataModel": [{"table": "t"}]})", "the file's kind is \"form\", not \"report\""},
        {R"({"kind": "report"})", "the report names no main table in its \"dataModel\""},
        {R"({"kind": "report", "dataModel": [{"table": "t"}, {"table": "c"}]})", "the table c has no \"link\" to the main table"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"middle": {"h": 1}}})", "unknown band \"middle\""},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"detail": {"h": 200, "objects": [{"name": "A", "kind": "picture"}]}}})",
         "the object A has an unknown kind \"picture\""},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"detail": {"h": 200, "objects": [{"name": "A", "kind": "computed", "text": "{Pages}"}]}}})",
         "the computed field A names an unknown value {Pages}"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"detail": {"h": 200, "objects": [{"name": "A", "kind": "aggregate", "field": "X", "function": "Median"}]}}})",
         "the aggregate A has an unknown function \"Median\""},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"detail": {"h": 200, "objects": [{"name": "A", "kind": "field"}]}}})",
         "the field A names no field"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "paper": {"size": "A3"}})", "the paper size \"A3\" is not known"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "paper": {"w": 2000, "h": 2000, "margins": {"top": 900, "bottom": 900}}})",
         "the margins leave less than half an inch of the page"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"pageHeader": {"h": 9000}, "pageFooter": {"h": 9000}}})",
         "the page header and footer leave no room on the page"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "groups": [{"field": "G", "newPage": "yes"}]})",
         "\"newPage\" must be true or false"},
        // Sizes that would overflow the layout's sums, or wrap to a size that fits.
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "paper": {"margins": {"left": 2147483647, "right": 2147483647}}})",
         "\"left\" of the margins must be from -16777216 to 16777216 twips"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "paper": {"w": 4294978202, "h": 16838}})",
         "\"w\" of the paper must be from -16777216 to 16777216 twips"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"detail": {"h": 2147483647}}})",
         "\"h\" of the band detail must be from -16777216 to 16777216 twips"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "groups": [{"field": "G", "header": {"h": -16777217}}]})",
         "\"h\" of the band Group Header: G must be from -16777216 to 16777216 twips"},
        {R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"detail": {"h": 300, "objects": [{"name": "A", "kind": "text", "decimals": 4294967297}]}}})",
         "\"decimals\" is too large a number"},
    };
    for (const Case& c : cases) {
        auto r = parseReport(c.text);
        // A text that is accepted ends the whole test here, because a successful result has no
        // reason to compare; the cases after it are then not tried.
        ASSERT_FALSE(r) << c.text;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(r.reason().rfind(c.reason, 0), 0u) << r.reason();
    }
}

// As many objects as a form holds, in all the bands together.
TEST(ReportFile, AReportHoldsAtMostTenThousandObjects) {
    // Puts the same list into two bands, so the report holds twice perBand objects. The names T0,
    // T1 and so on therefore occur once in each band, which parsing must accept.
    auto reportOf = [](long perBand) {
        std::string objects;
        for (long i = 0; i < perBand; ++i)
            objects += (i ? ", " : "") + std::string(R"({"name": "T)") + std::to_string(i) + R"(", "kind": "text"})";
        return R"({"kind": "report", "dataModel": [{"table": "t"}], "bands": {"detail": {"h": 300, "objects": [)" +
               objects + R"(]}, "reportFooter": {"h": 300, "objects": [)" + objects + "]}}}";
    };
    // 5000 objects in each of two bands make exactly 10000, the largest number allowed.
    auto most = parseReport(reportOf(kMaxReportObjects / 2));
    ASSERT_TRUE(most) << most.reason();
    // 5001 in each band make 10002. Either band alone is far below the limit, so the refusal shows
    // that the bands are counted together.
    auto more = parseReport(reportOf(kMaxReportObjects / 2 + 1));
    ASSERT_FALSE(more);
    // The number is written out here, so a change of kMaxReportObjects needs a change of this text
    // too.
    EXPECT_EQ(more.reason(), "the report has more than 10000 objects");
}

TEST(ReportFile, DefaultsFillWhatTheFileLeavesOut) {
    auto r = parseReport(kMinimal);
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(r->mainTable, ":db:t");
    // kMinimal has neither a name nor a title.
    EXPECT_EQ(r->title, "report");
    // The width of an A4 sheet upright, in twips of 1/1440 inch.
    EXPECT_EQ(r->paper.pageWidth(), 11906);
    // A band the file does not mention stays unset instead of becoming an empty band, so code must
    // test for it before using it.
    EXPECT_FALSE(r->detail);
    auto letter = parseReport(R"({"kind": "report", "dataModel": [{"table": "t"}], "paper": {"size": "letter", "orientation": "landscape"}})");
    ASSERT_TRUE(letter) << letter.reason();
    // Letter is 8.5 by 11 inches, 12240 by 15840 twips; landscape swaps the two.
    EXPECT_EQ(letter->paper.pageWidth(), 15840);
    EXPECT_EQ(letter->paper.pageHeight(), 12240);
}

TEST(ReportFile, SavingBackKeepsEverythingAndUnknownKeys) {
    // One unknown key stands at each level: "designer" on the report, "note" on a link, "colour"
    // on a group, "tooltip" on an object and "shade" on a band. Each level has to carry its own
    // extras through.
    const std::string text = R"({
  "kind": "report", "name": "R", "title": "T", "designer": {"grid": 60},
  "dataModel": [{"table": ":db:orders"}, {"table": ":db:customers", "name": "c", "link": {"field": "Cust", "key": "Id"}, "note": 1}],
  "paper": {"w": 8000, "h": 9000, "margins": {"left": 100, "top": 200, "right": 300, "bottom": 400}},
  "sort": [{"field": "Order", "order": "descending"}],
  "groups": [{"field": "Cust", "keepWithFirstRecord": false, "newPage": true, "colour": "red",
              "header": {"h": 300, "objects": [{"name": "N", "kind": "field", "field": "Name", "table": "c", "tooltip": "x"}]},
              "footer": {"h": 300, "objects": [{"name": "S", "kind": "aggregate", "function": "Avg", "over": "group", "field": "Amount", "decimals": 2}]}}],
  "bands": {"detail": {"h": 250, "shade": true, "objects": [{"name": "D", "kind": "field", "field": "Date", "format": "StdDate", "align": "right"}]},
            "pageFooter": {"h": 250, "objects": [{"name": "P", "kind": "computed", "text": "Page {PageNumber} of {PageCount}"}]}}
})";
    auto first = parseReport(text);
    ASSERT_TRUE(first) << first.reason();
    std::string saved = reportToJson(*first);
    auto second = parseReport(saved);
    ASSERT_TRUE(second) << second.reason();
    // Compares two saved texts, not the saved text with the input, whose spacing and order of keys
    // need not survive. A key lost in the first parse would still pass here, which is why the
    // values are checked one by one below.
    EXPECT_EQ(saved, reportToJson(*second)) << "saving is stable";
    EXPECT_EQ(second->extra["designer"]["grid"], 60);
    // The first entry of "dataModel" is the main table, so the customers entry, second in the
    // file, is link 0.
    EXPECT_EQ(second->links.at(0).extra["note"], 1);
    EXPECT_EQ(second->groups.at(0).extra["colour"], "red");
    EXPECT_EQ(second->groups[0].header->objects.at(0).extra["tooltip"], "x");
    EXPECT_EQ(second->detail->extra["shade"], true);
    EXPECT_TRUE(second->sort.at(0).descending);
    EXPECT_TRUE(second->groups[0].newPage);
    // Groups keep their header with the first record unless told otherwise, so a save that left
    // out this false would turn the setting round.
    EXPECT_FALSE(second->groups[0].keepWithFirstRecord);
    EXPECT_EQ(second->groups[0].footer->objects.at(0).function, host::data::AggregateKind::Avg);
    EXPECT_EQ(second->paper.bottom, 400);
    EXPECT_EQ(second->detail->objects.at(0).alignment, "right");
}

}  // namespace
