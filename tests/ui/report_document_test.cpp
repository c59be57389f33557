// Reports opened through the runtime: the reason a failed Open gives the user
// (on standard error and in the desktop's notice), a cancelled layout, and
// the preview's page keys.
#include <gtest/gtest.h>

#include <fstream>

#include "host/ui/documents/report_document.h"
#include "host/ui/runtime.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/quiet_desktop.h"
#include "tests/support/result_check.h"

using namespace host;
using namespace host::ui;

namespace {

// Counts what the report document tells the user and the progress calls;
// answers no question otherwise.
class CountingDesktop : public QuietDesktop {
public:
    std::vector<std::string> notices;
    // The answer progress gives is the opposite of this: true stops the layout at its next
    // progress call.
    bool cancel = false;
    long progressCalls = 0;
    void notice(const std::string& n) override { notices.push_back(n); }
    bool progress(const std::string&, long, long) override {
        ++progressCalls;
        return !cancel;
    }
};

// The alias t leads to the temporary directory, which holds the table nums with the numbers 1 to
// 20. Each test writes its report files beside it and opens them by alias through the runtime.
class ReportDocumentTest : public ::testing::Test {
protected:
    TempDir dir{"reportdoc"};
    CountingDesktop desktop;
    std::unique_ptr<Runtime> rt;
    std::vector<std::string> failures;

    void SetUp() override {
        data::Aliases a;
        a.setBase(dir.path);
        a.addAlias("t", "Standard", ".");
        rt = std::make_unique<Runtime>(std::move(a));
        rt->setDesktop(&desktop);
        rt->setFailureSink([this](const std::string& l) { failures.push_back(l); });
        std::vector<data::Record> rows;
        for (int i = 1; i <= 20; ++i) rows.push_back({Value(LongInt(i))});
        makeTable(dir.path / "nums.db", {{"N", *data::FieldType::parse("I")}}, {"N"}, rows);
    }
    // The failure sink writes to failures, which is declared after rt and so would be destroyed
    // before it. Ending the runtime here keeps the sink's target alive for as long as the runtime
    // is.
    void TearDown() override {
        rt->closeAllWindows();
        rt.reset();
    }
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a report is opened.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir.path / name) << text; }
};

// With no margins the details get the whole height of 2880: nine take 2700 and a tenth would need
// 3000. The 20 records therefore fill pages of 9, 9 and 2.
const char* const kNums = R"({"kind": "report", "title": "Numbers", "dataModel": [{"table": ":t:nums"}],
  "paper": {"w": 4320, "h": 2880, "margins": {"left": 0, "top": 0, "right": 0, "bottom": 0}},
  "bands": {"detail": {"h": 300, "objects": [{"name": "N", "kind": "field", "field": "N", "w": 900, "h": 300}]}}})";

TEST_F(ReportDocumentTest, AFailedOpenSaysWhyOnStandardErrorAndInANotice) {
    write("bad.rsl", "{\n \"kind\": \"report\",,\n}");
    write("field.rsl", R"({"kind": "report", "dataModel": [{"table": ":t:nums"}],
      "bands": {"detail": {"h": 300, "objects": [{"name": "F", "kind": "field", "field": "Colour"}]}}})");
    EXPECT_FALSE(rt->openReport(":t:bad", FormMode::Run));
    EXPECT_FALSE(rt->openReport(":t:field.rsl", FormMode::Run));
    EXPECT_FALSE(rt->openReport(":t:missing", FormMode::Design));
    ASSERT_EQ(failures.size(), 3u);
    // The messages that name a file contain the path of the temporary directory, so only their
    // fixed parts are compared. The failure line repeats the report name as it was given, with or
    // without its extension, and the mode.
    EXPECT_NE(failures[0].find("open report :t:bad run: the file "), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("is not a valid report: the file is not valid JSON at line 2, column 19"), std::string::npos)
        << failures[0];
    EXPECT_EQ(failures[1], "open report :t:field.rsl run: the main table :t:nums has no field Colour");
    EXPECT_NE(failures[2].find("open report :t:missing design: the file "), std::string::npos) << failures[2];
    EXPECT_EQ(desktop.notices, failures);
    EXPECT_TRUE(rt->windows().empty());
}

TEST_F(ReportDocumentTest, ACancelledLayoutGivesFalseWithTheReasonCancelled) {
    write("nums.rsl", kNums);
    desktop.cancel = true;
    auto cancelled = rt->openReport(":t:nums", FormMode::Run);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.reason(), "cancelled");
    EXPECT_TRUE(rt->windows().empty());
    // The same runtime opens the same report again, which shows that a cancelled layout leaves
    // nothing behind that blocks the next. The count covers both attempts.
    desktop.cancel = false;
    EXPECT_TRUE(ok(rt->openReport(":t:nums", FormMode::Run)));
    EXPECT_GT(desktop.progressCalls, 1);
}

TEST_F(ReportDocumentTest, PageKeysMoveThroughThePagesAndStopAtTheEnds) {
    write("nums.rsl", kNums);
    ASSERT_TRUE(rt->openReport(":t:nums", FormMode::Run));
    Form& f = *rt->windows().back();
    ReportDocument* doc = reportOf(f);
    ASSERT_TRUE(doc);
    EXPECT_EQ(f.title, "Numbers");
    // A page 2880 twips high holds 9 details of 300.
    EXPECT_EQ(doc->pageCount(), 3);
    // Presses one key and gives the page counter after it, so each line below depends on the page
    // the line before it left.
    auto key = [&](int vk) {
        KeyPress k;
        k.vk = vk;
        f.keyPress(k);
        return doc->counter();
    };
    EXPECT_EQ(key(VK_PRIOR), "1 of 3");
    EXPECT_EQ(key(VK_NEXT), "2 of 3");
    // Page 1 ends with record 9, so page 2 begins with 10.
    EXPECT_EQ(doc->page().textsInReadingOrder().front()->text, "10");
    EXPECT_EQ(key(VK_END), "3 of 3");
    EXPECT_EQ(key(VK_NEXT), "3 of 3");
    EXPECT_EQ(doc->page().textsInReadingOrder().back()->text, "20");
    EXPECT_EQ(key(VK_HOME), "1 of 3");
    KeyPress altF4;
    altF4.vk = VK_F4;
    altF4.alt = true;
    // This closes the window that f and doc belong to. Neither may be used after it; only the
    // runtime is asked.
    f.keyPress(altF4);
    EXPECT_TRUE(rt->windows().empty()) << "Alt+F4 closes the preview";
}

}  // namespace
