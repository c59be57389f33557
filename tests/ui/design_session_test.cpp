// The design session's policy on a report and a form: where the menu's Add
// puts a new object (inside its band or page, on the grid, a band grown to
// hold it), unique names and the selection, a field bound from the field
// list, paste beside the original, the kind's full property list, and F8's
// preview of the unsaved report.
#include <gtest/gtest.h>

#include <fstream>

#include "host/ui/documents/design_session.h"
#include "host/ui/documents/report_document.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"
#include "tests/support/result_check.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

using namespace host;
using namespace host::ui;

namespace {

// The paper is 4320 wide with no margins, so 4320 itself is the right limit for objects. N has no
// x or y and counts as lying at 0,0, which the paste test builds on. There is no report footer, so
// that a drop into one can be refused. One group footer for each value of N makes 40 records need
// 40 × (300 + 300) = 24000 units, far more than one page of 2880.
const char* const kNums = R"({"kind": "report", "name": "Nums", "title": "Numbers", "dataModel": [{"table": ":t:nums"}],
  "paper": {"w": 4320, "h": 2880, "margins": {"left": 0, "top": 0, "right": 0, "bottom": 0}},
  "groups": [{"field": "N", "footer": {"h": 300, "objects": []}}],
  "bands": {"pageHeader": {"h": 300, "objects": []},
            "detail": {"h": 300, "objects": [{"name": "N", "kind": "field", "field": "N", "w": 900, "h": 300}]}}})";

// The expected positions of the form cases follow from these sizes: a Page of 3000 × 1500 and in
// it a Frame of 1200 × 600. A change here moves them.
const char* const kForm = R"({"kind": "form", "name": "F", "title": "F",
  "dataModel": [{"table": ":t:nums", "fields": []}],
  "page": {"name": "Page", "w": 3000, "h": 1500, "objects": [
    {"name": "Frame", "kind": "box", "x": 1500, "y": 600, "w": 1200, "h": 600}]}})";

class DesignSessionTest : public ::testing::Test {
protected:
    TempDir dir{"designsession"};
    // Declared before rt, which is given its address, so it is destroyed after the runtime.
    QuietDesktop desktop;
    std::unique_ptr<Runtime> rt;

    void SetUp() override {
        data::Aliases a;
        a.setBase(dir.path);
        a.addAlias("t", "Standard", ".");
        rt = std::make_unique<Runtime>(std::move(a));
        rt->setDesktop(&desktop);
        // Failure lines are dropped here; the tests check the results the calls return instead.
        rt->setFailureSink([](const std::string&) {});
        std::vector<data::Record> rows;
        for (int i = 1; i <= 40; ++i) rows.push_back({Value(LongInt(i)), Value(std::string("n") + std::to_string(i))});
        makeTable(dir.path / "nums.db", {{"N", *data::FieldType::parse("I")}, {"Word", *data::FieldType::parse("A10")}},
                  {"N"}, rows);
        // The table, the report and the form share one folder and differ by extension: ":t:nums"
        // opened as a report is this file, while the same name in a dataModel is nums.db.
        std::ofstream(dir.path / "nums.rsl") << kNums;
        std::ofstream(dir.path / "f.fsl") << kForm;
    }
    // The windows are closed while the runtime and the desktop are still there; the folder goes
    // last, with the fixture.
    void TearDown() override {
        rt->closeAllWindows();
        rt.reset();
    }
    // Gives the session of the window just opened, found as the active form. After closeAllWindows
    // the session has to be fetched again with another call.
    DesignSession& open(const std::string& name, bool report) {
        if (report) {
            EXPECT_TRUE(ok(rt->openReport(name, FormMode::Design)));
        } else {
            auto f = rt->openForm(name, FormMode::Design);
            EXPECT_TRUE(ok(f));
        }
        return *designOf(*rt->activeForm());
    }
    // Looks the object up in the document as it is now. The name must exist, since the result of
    // the search is dereferenced at once.
    static const design::Json& object(DesignSession& d, const std::string& name) {
        return *design::findObject(d.model().document(), name);
    }
};

TEST_F(DesignSessionTest, AddPutsTheObjectInsideItsPlaceOnTheGridNamedAndSelected) {
    // The point in `at` and the expected x and y are both measured from the corner of the place,
    // not of the page.
    struct Case {
        bool report;
        const char* item;
        DesignSpot at;
        int x, y;
        const char* place;
        int bandHeight;  // of the place afterwards; 0 for a form
    };
    // The grid step is 60: 590,100 snaps to 600,120, and a text 260 high then needs a band of 380.
    // The limits of the place win over the grid: in Frame, a button 400 high asked for at y 500
    // ends at 600 - 400 = 200, which is no multiple of 60.
    const Case cases[] = {
        {true, "Add/Text", {"bands.pageHeader", 590, 100}, 600, 120, "bands.pageHeader", 120 + 260},
        // Past the right edge: moved in; lower than the band: the band grows.
        {true, "Add/Text", {"bands.pageHeader", 4300, 400}, 4320 - 1500, 420, "bands.pageHeader", 680},
        {true, "Add/Aggregate/Count over group", {"groups.0.footer", 0, 0}, 0, 0, "groups.0.footer", 300},
        {true, "Add/Page number", {"bands.detail", 100, 0}, 120, 0, "bands.detail", 300},
        // A form: into the box under the point, kept inside the page and the box.
        {false, "Add/Button", {"Frame", 1100, 500}, 0, 200, "Frame", 0},
        {false, "Add/Text", {"Page", 2950, 1450}, 3000 - 1200, 1500 - 300, "Page", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " at " + c.at.in);
        // Each case opens its design anew, so that names and band heights don't carry over from
        // the case before.
        DesignSession& d = open(c.report ? ":t:nums" : ":t:f", c.report);
        auto done = d.runMenuItem(c.item, c.at);
        ASSERT_TRUE(ok(done.done));
        // Add replaces the selection by the new object, which is how the test learns the name it
        // was given.
        ASSERT_EQ(d.model().selection().size(), 1u);
        const std::string name = d.model().selection().front();
        EXPECT_EQ(object(d, name)["x"], c.x);
        EXPECT_EQ(object(d, name)["y"], c.y);
        EXPECT_EQ(d.model().placeOf(name), c.place);
        if (c.bandHeight) {
            EXPECT_EQ((*d.model().at(c.place))["h"], c.bandHeight);
        }
        // A second Add takes the next free name.
        ASSERT_TRUE(ok(d.runMenuItem(c.item, c.at).done));
        // The selection has moved on to the second object, so a different name here shows that the
        // first one wasn't used again.
        EXPECT_NE(d.model().selection().front(), name);
        rt->closeAllWindows();
    }
}

TEST_F(DesignSessionTest, ADroppedFieldIsBoundWithALabelAndAFooterSumsOrCounts) {
    DesignSession& r = open(":t:nums", true);
    // The place decides what a dropped field becomes: in the detail band a bound field with a
    // label beside it, in a group's footer an aggregate over that group.
    ASSERT_TRUE(ok(r.addField("nums", "Word", {"bands.detail", 0, 0})));
    EXPECT_EQ(object(r, "Word")["kind"], "field");
    EXPECT_EQ(object(r, "WordLabel")["text"], "Word:");
    ASSERT_TRUE(ok(r.addField("nums", "N", {"groups.0.footer", 0, 0})));
    // The detail band already holds an object N, so the aggregate gets the next free name, N1.
    EXPECT_EQ(object(r, "N1")["kind"], "aggregate");
    EXPECT_EQ(object(r, "N1")["function"], "Sum");
    EXPECT_EQ(object(r, "N1")["over"], "group");
    EXPECT_FALSE(r.addField("nums", "Word", {"bands.reportFooter", 0, 0})) << "the report has no report footer";
    EXPECT_FALSE(r.addField("nums", "Missing", {"bands.detail", 0, 0}));
    // The form's field list reads the table, not the form's own list of fields.
    rt->closeAllWindows();
    DesignSession& f = open(":t:f", false);
    ASSERT_EQ(f.fieldList().size(), 1u);
    EXPECT_EQ(f.fieldList()[0].fields.size(), 2u);
    ASSERT_TRUE(ok(f.addField("nums", "Word", {"Page", 0, 0})));
    // On a form the object also records its table, by the alias path of the data model and not by
    // the short name passed in.
    EXPECT_EQ(object(f, "Word")["table"], ":t:nums");
}

TEST_F(DesignSessionTest, PastePutsTheCopiesAGridStepAwayAndSelectsThem) {
    DesignSession& d = open(":t:nums", true);
    // Selecting goes through apply, as an edit does, and must come before Ctrl+C, which copies the
    // selection.
    ASSERT_TRUE(ok(d.apply([](design::FormDesign& m) { return m.select({"N"}); })));
    KeyPress copy;
    copy.vk = 'C';
    copy.ctrl = true;
    d.keyPress(copy);
    ASSERT_TRUE(ok(d.paste()));
    ASSERT_EQ(d.model().selection(), std::vector<std::string>{"N_2"});
    // The original lies at 0,0, so one grid step puts the copy at 60,60.
    EXPECT_EQ(object(d, "N_2")["x"], 60);
    EXPECT_EQ(object(d, "N_2")["y"], 60);
    EXPECT_EQ(d.model().placeOf("N_2"), "bands.detail");
    EXPECT_EQ((*d.model().at("bands.detail"))["h"], 60 + 300) << "the band grows to hold the copy";
}

TEST_F(DesignSessionTest, ThePanelListsEveryPropertyOfTheKindWithDefaults) {
    DesignSession& d = open(":t:f", false);
    ASSERT_TRUE(ok(d.runMenuItem("Add/Field", {"Page", 0, 0}).done));
    auto rows = d.propertyRows("Field1");
    // Gives a copy of the row. A missing key is recorded as a failure and an empty row returned,
    // so the checks after it still run.
    auto row = [&](const std::string& key) {
        for (auto& r : rows)
            if (r.key == key) return r;
        ADD_FAILURE() << "no row " << key;
        return PropertyRow{};
    };
    // The new field is bound to nothing yet, but its row is listed all the same, marked as not
    // set.
    EXPECT_FALSE(row("field").set);
    EXPECT_EQ(row("field").type, PropertyType::Field);
    EXPECT_EQ(row("font.size").value, "8");
    EXPECT_EQ(row("fill").type, PropertyType::Color);
    EXPECT_TRUE(row("fill").set);
    EXPECT_EQ(row("align").type, PropertyType::Alignment);
}

TEST_F(DesignSessionTest, F8PreviewsTheUnsavedReportAndClosesBackToTheDesign) {
    DesignSession& d = open(":t:nums", true);
    // Kept to check that closing the preview comes back to this very window, not to a new one.
    Form* design = rt->activeForm();
    ASSERT_TRUE(ok(d.runMenuItem("Add/Text", {"bands.pageHeader", 0, 0}).done));
    ASSERT_TRUE(ok(d.model().set("Text1", "text", "Draft")));
    ASSERT_TRUE(ok(d.apply([](design::FormDesign&) { return Result<>(); })));
    ASSERT_TRUE(ok(d.tryInRunMode()));
    ReportDocument* preview = reportOf(*rt->activeForm());
    ASSERT_TRUE(preview);
    // With a single page the loop below could not show that the header's text is repeated.
    ASSERT_GT(preview->pageCount(), 1);
    for (long p = 1; p <= preview->pageCount(); ++p) {
        auto page = preview->makePage(p);
        // Pages count from 1. The text was put in the page header, so each page has to carry it,
        // and it can only come from the unsaved model, as the file has no Text1.
        EXPECT_TRUE(std::any_of(page.items.begin(), page.items.end(), [](auto& i) { return i.text == "Draft"; }))
            << "page " << p;
    }
    rt->closeForm(*rt->activeForm());
    EXPECT_EQ(rt->activeForm(), design);
    EXPECT_TRUE(d.model().changed()) << "the preview saved nothing";
}

}  // namespace
