// The layout engine on small reports: order, groups and running sums, where
// bands break to the next page, what is kept together, the cut of a band
// taller than a page, lookups into linked tables and how values show.
#include <gtest/gtest.h>

#include "host/report/report_data.h"
#include "host/report/report_file.h"
#include "host/report/report_layout.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

using namespace host;
using namespace host::report;
namespace fs = std::filesystem;

namespace {

// Lays small reports out over tables made in a temporary folder and compares whole pages as text.
// The JSON goes through parseReport, ReportData::open and ReportLayout::make in that order, and
// then every page is made and its texts are joined into one string. The expected strings follow
// from sums of band heights in twips, so changing a height, a record or an object changes where
// pages break and what each sum shows. A few tests stop earlier, at opening the data or at
// formatting a single value.
data::FieldDef field(const std::string& n, const std::string& t) { return {n, *data::FieldType::parse(t)}; }

class ReportLayoutTest : public ::testing::Test {
protected:
    TempDir dir{"report"};
    Formats formats;

    // Amount equals Order in every record, so sums can be read off the order numbers: a has 1 + 2
    // + 3 = 6, b has 5 + 4 = 9, c has 6, and all together make 21. The orders are entered as 5 1 4
    // 2 3 6, so that sorting has something to do.
    void SetUp() override {
        // Orders in entry order (unkeyed), the customers unkeyed too.
        makeTable(dir.path / "orders.db", {field("Order", "I"), field("Cust", "A10"), field("Amount", "N")}, {},
                  {{Value(LongInt(5)), Value("b"), Value(5.0)},
                   {Value(LongInt(1)), Value("a"), Value(1.0)},
                   {Value(LongInt(4)), Value("b"), Value(4.0)},
                   {Value(LongInt(2)), Value("a"), Value(2.0)},
                   {Value(LongInt(3)), Value("a"), Value(3.0)},
                   {Value(LongInt(6)), Value("c"), Value(6.0)}});
        // There is no row for customer c, which gives the lookup test a link that finds nothing.
        makeTable(dir.path / "customers.db", {field("Id", "A10"), field("Name", "A20")}, {},
                  {{Value("a"), Value("Ann")}, {Value("b"), Value("Bob")}});
    }

    // Gives a path for any name without looking whether the file exists, so a missing table fails
    // when it is opened, not when its name is resolved. The function refers to the fixture and
    // must not outlive it.
    TableResolver resolver() {
        return [this](const std::string& name) -> std::optional<fs::path> {
            fs::path p = dir.path / (name + ".db");
            return p;
        };
    }

    // Lays the report out; each page's texts in reading order, joined by "|".
    std::vector<std::string> pages(const std::string& json, std::vector<std::string>* notices = nullptr) {
        auto r = parseReport(json);
        // The ASSERT macros cannot be used in a function that returns a value, so each step
        // records its failure and returns no pages.
        EXPECT_TRUE(r) << r.reason();
        if (!r) return {};
        // The report is moved to its final place before the data is opened on it, so the address
        // handed to open and make stays good afterwards.
        report_ = std::make_unique<Report>(std::move(*r));
        auto d = ReportData::open(*report_, resolver());
        EXPECT_TRUE(d) << d.reason();
        if (!d) return {};
        data_ = std::make_unique<ReportData>(std::move(*d));
        auto l = ReportLayout::make(*report_, *data_);
        EXPECT_TRUE(l) << l.reason();
        if (!l) return {};
        std::vector<std::string> out;
        // Pages are numbered from 1.
        for (long p = 1; p <= l->pageCount(); ++p) {
            std::string s;
            // A fixed date and time, so that {Date} shows 24.12.2026 whenever the tests run.
            const Page page = l->page(p, formats, RunInfo{{2026, 12, 24}, {9, 5, 0}});
            // A blank text still adds its separator, so "2", "", "3" become "2||3". A blank text
            // at the very start of a page leaves no trace.
            for (auto* item : page.textsInReadingOrder())
                s += (s.empty() ? "" : "|") + item->text;
            out.push_back(s);
        }
        if (notices) *notices = l->notices();
        return out;
    }

    // Members are destroyed in reverse order: the data goes before the report it was opened on,
    // and both before the temporary folder.
    std::unique_ptr<Report> report_;
    std::unique_ptr<ReportData> data_;
};

// A report on a page 2880 twips high without margins: a page header and a
// page footer of 300 each leave 2280 twips for the other bands.
std::string smallReport(const std::string& groups, const std::string& detailH, const std::string& more = "") {
    // The pieces are pasted in as they are: groups is a list without its brackets and may be
    // empty, and more must begin with a comma, since it follows the page footer. The page footer's
    // sum stands last on the page, so each expected string ends with the sum of that page's
    // records.
    return R"({"kind": "report", "title": "T", "dataModel": [{"table": "orders"}],
      "paper": {"w": 4320, "h": 2880, "margins": {"left": 0, "top": 0, "right": 0, "bottom": 0}},
      "groups": [)" + groups + R"(],
      "bands": {
        "pageHeader": {"h": 300, "objects": [{"name": "PH", "kind": "computed", "text": "{Title} {Date}"}]},
        "detail": {"h": )" + detailH + R"(, "objects": [{"name": "O", "kind": "field", "field": "Order"}]},
        "pageFooter": {"h": 300, "objects": [
          {"name": "PF", "kind": "computed", "text": "Page {PageNumber} of {PageCount}"},
          {"name": "PS", "kind": "aggregate", "function": "Sum", "over": "page", "field": "Amount", "x": 2000}]})" +
           more + "}}";
}

// The footer shows the group's count, the group's sum with one decimal and the report's sum so
// far; for a that reads 3|6.0|6. Tests add settings by inserting them at position 1, just after
// the opening brace.
const std::string kGroupByCust = R"({"field": "Cust",
    "header": {"h": 300, "objects": [{"name": "GH", "kind": "field", "field": "Cust"}]},
    "footer": {"h": 300, "objects": [
      {"name": "GC", "kind": "aggregate", "function": "Count", "over": "group", "field": "Order"},
      {"name": "GS", "kind": "aggregate", "function": "Sum", "over": "group", "field": "Amount", "decimals": 1, "x": 1000},
      {"name": "RS", "kind": "aggregate", "function": "Sum", "over": "report", "field": "Amount", "x": 2000}]}})";

TEST_F(ReportLayoutTest, GroupsOrderTheRecordsAndSumOverGroupPageAndReport) {
    auto p = pages(smallReport(kGroupByCust, "300", R"(, "reportFooter": {"h": 300, "objects": [
        {"name": "RC", "kind": "aggregate", "function": "Avg", "over": "report", "field": "Amount", "decimals": 2},
        {"name": "RM", "kind": "aggregate", "function": "Max", "over": "report", "field": "Order", "x": 2000}]})"));
    // a: header, 1 2 3, footer (1500 twips); b: header, 5 (2100); 4 and b's
    // footer don't fit the 180 left, so they go on together.
    ASSERT_EQ(p.size(), 2u);
    // The last value is the page's own sum, 1 + 2 + 3 + 5 = 11. The total number of pages already
    // shows on page 1, so all breaks must be settled before any page is made.
    EXPECT_EQ(p[0], "T 24.12.2026|a|1|2|3|3|6.0|6|b|5|Page 1 of 2|11");
    // Group b's count of 2 and sum of 9.0 include record 5 from the page before, while the page
    // sum starts afresh: 4 + 6 = 10. The report footer follows with the average 21 / 6 = 3.50 and
    // the largest order, 6.
    EXPECT_EQ(p[1], "T 24.12.2026|4|2|9.0|15|c|6|1|6.0|21|3.50|6|Page 2 of 2|10");
}

TEST_F(ReportLayoutTest, AnAverageShowsTwoDecimalsMoreThanItsValuesUnlessItSetsItsOwn) {
    auto p = pages(smallReport("", "300", R"(, "reportFooter": {"h": 300, "objects": [
        {"name": "RA", "kind": "aggregate", "function": "Avg", "over": "report", "field": "Amount"},
        {"name": "RD", "kind": "aggregate", "function": "Avg", "over": "report", "field": "Amount", "decimals": 1, "x": 2000}]})"));
    ASSERT_EQ(p.size(), 1u);
    // Record 3 shows as "|3|" without a point, so the first "|3." is where the averages begin.
    EXPECT_EQ(p[0].substr(p[0].find("|3.")), "|3.50|3.5|Page 1 of 1|21") << "whole amounts: two decimals";
}

TEST_F(ReportLayoutTest, SortFieldsOrderWithinTheGroupsAndDescendingWorks) {
    std::string r = smallReport(R"({"field": "Cust"})", "300");
    // smallReport has no place for a sort, so it is put in front of the "groups" key.
    r.insert(r.find("\"groups\""), R"("sort": [{"field": "Amount", "order": "descending"}], )");
    auto p = pages(r);
    ASSERT_EQ(p.size(), 1u);
    // The group comes first and stays ascending; the descending amounts only order the records
    // inside it: 3 2 1, then 5 4, then 6.
    EXPECT_EQ(p[0], "T 24.12.2026|3|2|1|5|4|6|Page 1 of 1|21");
}

TEST_F(ReportLayoutTest, AHeaderGoesWithItsFirstRecordAndAFooterWithTheLastRecord) {
    // Detail 500: a (300) 1 2 3 (1500) footer (300) = 2100; b's header fits in
    // the 180 twips left only without its first record, so it moves on.
    auto p = pages(smallReport(kGroupByCust, "500"));
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p[0], "T 24.12.2026|a|1|2|3|3|6.0|6|Page 1 of 3|6");
    // Group b takes 300 + 2 x 500 + 300 = 1600 twips. The 680 left cannot take c's header with its
    // record, 800, hence the third page.
    EXPECT_EQ(p[1].rfind("T 24.12.2026|b|5|4|2|9.0|15|", 0), 0u) << p[1] << ": records in entry order";
    // With a detail of 450, a takes 1950 twips; b's header fits the 330 left
    // alone: without keeping, it stays there.
    std::string loose = kGroupByCust;
    loose.insert(1, R"("keepWithFirstRecord": false, )");
    auto q = pages(smallReport(loose, "450"));
    ASSERT_GE(q.size(), 2u);
    // Page 2 then holds 5, 4 and b's footer, 1200 twips, and all of c, 1050, which makes 2250 of
    // the 2280: two pages are enough.
    EXPECT_EQ(q[0], "T 24.12.2026|a|1|2|3|3|6.0|6|b|Page 1 of 2|6");
    auto kept = pages(smallReport(kGroupByCust, "450"));
    // Header and first record need 300 + 450 = 750 twips, more than the 330 left. With b's header
    // on page 2, b takes 1500 there, and c's 1050 no longer fits the 780 that remain.
    EXPECT_EQ(kept[0], "T 24.12.2026|a|1|2|3|3|6.0|6|Page 1 of 3|6");
}

TEST_F(ReportLayoutTest, AGroupFooterIsNeverAloneOnAPage) {
    // a: header 300 + 3 x 600 = 2100; the footer (300) does not fit the 180
    // left, so record 3 moves on with it.
    auto p = pages(smallReport(kGroupByCust, "600"));
    ASSERT_GE(p.size(), 2u);
    // The page sum is 1 + 2 = 3: a record moved to the next page must not be counted on this one.
    EXPECT_EQ(p[0], "T 24.12.2026|a|1|2|Page 1 of 3|3");
    // Record 3, a's footer, b's header and record 5 take 1800 twips; the 480 left are too few for
    // record 4.
    EXPECT_EQ(p[1].rfind("T 24.12.2026|3|3|6.0|6|b|5|Page 2 of 3|8", 0), 0u) << p[1] << ": the group's count runs on";
}

TEST_F(ReportLayoutTest, NewPageStartsEachGroupOnAPageOfItsOwn) {
    std::string g = kGroupByCust;
    g.insert(1, R"("newPage": true, )");
    auto p = pages(smallReport(g, "300"));
    // Three groups give three pages, so the first group does not leave an empty page before it.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1], "T 24.12.2026|b|5|4|2|9.0|15|Page 2 of 3|9");
    EXPECT_EQ(p[2], "T 24.12.2026|c|6|1|6.0|21|Page 3 of 3|6");
}

TEST_F(ReportLayoutTest, ABandTallerThanAPageIsCutAndLayoutEnds) {
    std::vector<std::string> notices;
    auto p = pages(smallReport(R"({"field": "Cust", "header": {"h": 300}, "footer": {"h": 300}})", "5000"), &notices);
    // Each record on a page of its own, cut at the foot; the group bands
    // between them (without objects): a's header, 1, 2, 3, a's footer and b's header, 5, ...
    EXPECT_EQ(p.size(), 10u);
    // Page 5 holds only a's footer and b's header. A page sum without any records is blank, not 0,
    // which leaves the separator at the end.
    EXPECT_EQ(p[4], "T 24.12.2026|Page 5 of 10|");
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices[0].find("the band Detail is 5000 twips high"), std::string::npos) << notices[0];
    for (auto& page : p) EXPECT_NE(page.find("Page "), std::string::npos) << "the page footer always fits: " << page;
}

TEST_F(ReportLayoutTest, LinkedTablesAreLookedUpWithoutAKey) {
    // Without a "name" of its own the linked table is addressed by its table name. The order's
    // Cust is looked up in the Id column.
    auto p = pages(R"({"kind": "report", "dataModel": [{"table": "orders"},
        {"table": "customers", "link": {"field": "Cust", "key": "Id"}}],
      "sort": [{"field": "Order"}],
      "bands": {"detail": {"h": 300, "objects": [
        {"name": "O", "kind": "field", "field": "Order"},
        {"name": "N", "kind": "field", "field": "Name", "table": "customers", "x": 1000}]}}})");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], "1|Ann|2|Ann|3|Ann|4|Bob|5|Bob|6|") << "c has no customer: blank";
}

TEST_F(ReportLayoutTest, AMemoFieldShowsItsTextAndSortsAsText) {
    makeTable(dir.path / "notes.db", {field("Id", "I"), field("Note", "M")}, {},
              {{Value(LongInt(1)), Value("second line")}, {Value(LongInt(2)), Value()},
               {Value(LongInt(3)), Value("First note")}});
    auto p = pages(R"({"kind": "report", "dataModel": [{"table": "notes"}], "sort": [{"field": "Note"}],
      "bands": {"detail": {"h": 300, "objects": [
        {"name": "I", "kind": "field", "field": "Id"},
        {"name": "N", "kind": "field", "field": "Note", "x": 1000, "w": 3000}]}}})");
    ASSERT_EQ(p.size(), 1u);
    // The blank note sorts first, then "First note", then "second line", so the records come as 2,
    // 3, 1 and not as entered.
    EXPECT_EQ(p[0], "2||3|First note|1|second line");
}

TEST_F(ReportLayoutTest, ValuesShowInTheHostFormatsOrAMarker) {
    Value date(Date{2024, 3, 7});
    ReportObject o;
    EXPECT_EQ(formatValue(date, o, formats), "07.03.2024");
    o.format = "StdTime";
    // A time format cannot show a date; the marker takes the value's place.
    EXPECT_EQ(formatValue(date, o, formats), kUnformattable);
    o.format = "NoSuchFormat";
    // An unknown format name also gives the marker and does not throw.
    EXPECT_EQ(formatValue(Value(true), o, formats), kUnformattable);
    o.format.clear();
    o.decimals = 2;
    // 2.005 has no exact binary form; the stored number is slightly smaller, so it rounds down.
    EXPECT_EQ(formatValue(Value(2.005), o, formats), "2.00");
    // A negative number that rounds to zero loses its sign.
    EXPECT_EQ(formatValue(Value(-0.001), o, formats), "0.00");
    EXPECT_EQ(formatValue(Value(SmallInt(3)), o, formats), "3.00");
    // A blank stays empty even with decimals set, so it cannot be taken for zero.
    EXPECT_EQ(formatValue(Value(), o, formats), "");
}

TEST_F(ReportLayoutTest, TablesAndFieldsThatAreMissingFailWithTheirReason) {
    struct Case {
        const char* model;
        const char* detailField;
        const char* reason;
    } cases[] = {
        {R"([{"table": "nothing"}])", "Order", "the main table nothing cannot be opened"},
        {R"([{"table": "orders"}])", "Colour", "the main table orders has no field Colour"},
        {R"([{"table": "orders"}, {"table": "gone", "link": {"field": "Cust", "key": "Id"}}])", "Order",
         "the linked table gone cannot be opened"},
        {R"([{"table": "orders"}, {"table": "customers", "link": {"field": "Cust", "key": "Number"}}])", "Order",
         "the linked table customers has no field Number"},
    };
    for (const Case& c : cases) {
        auto r = parseReport(std::string(R"({"kind": "report", "dataModel": )") + c.model +
                             R"(, "bands": {"detail": {"h": 300, "objects": [{"name": "F", "kind": "field", "field": ")" +
                             c.detailField + R"("}]}}})");
        // Every one of these files is well formed; the names are only checked against real tables
        // when the data is opened.
        ASSERT_TRUE(r) << r.reason();
        auto d = ReportData::open(*r, resolver());
        ASSERT_FALSE(d) << c.model;
        EXPECT_EQ(d.reason().rfind(c.reason, 0), 0u) << d.reason();
    }
    auto r = parseReport(R"({"kind": "report", "dataModel": [{"table": "orders"}]})");
    // The callback answers whether to go on. Its false ends the opening as a failure of kind
    // Cancelled, which callers can tell from a real error without reading the text.
    auto cancelled = ReportData::open(*r, resolver(), [](long, long) { return false; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.reason(), "cancelled");
    EXPECT_EQ(cancelled.kind(), FailureKind::Cancelled);
}

}  // namespace
