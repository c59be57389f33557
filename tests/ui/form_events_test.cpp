// The host's form rules that programs rely on: the order of events when a
// form opens, key routing through the prefilter, Wait and FormReturn, the
// growth of a drop-down list, the table actions and posting rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/data/cursor.h"
#include "host/data/table.h"
#include "host/ui/documents/design_session.h"
#include "host/ui/form.h"
#include "host/ui/obj.h"
#include "host/ui/runtime.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace host;
using namespace host::ui;

namespace {

// A desktop that records what happens and answers nothing.
class RecordingDesktop : public Desktop {
public:
    std::vector<std::string> log;
    // Set it before Wait is called. It may return from the form or close it, either of which ends
    // the wait.
    std::function<void()> onRun;  // what the "user" does while a form is waited for
    void msgInfo(const std::string& t, const std::string& x) override { log.push_back("msginfo " + t + ": " + x); }
    std::string msgQuestion(const std::string&, const std::string&) override { return "nein"; }
    std::string msgQuestionCancel(const std::string&, const std::string&) override { return "nein"; }
    std::optional<std::string> popupMenu(const PopupMenu&) override { return std::nullopt; }
    void windowOpened(Form& f) override { log.push_back("open " + f.title); }
    void windowClosed(Form& f) override { log.push_back("close " + f.title); }
    // There is no loop: onRun is called once, if the condition doesn't hold yet, and then control
    // returns whether or not it holds by now. A test whose onRun forgets to end the wait therefore
    // doesn't hang here.
    void runUntil(const std::function<bool()>& done) override {
        if (!done() && onRun) onRun();
    }
    void traceLine(const std::string& l) override { log.push_back("trace " + l); }
    void notice(const std::string& n) override { log.push_back("notice " + n); }
    void operationDone(const std::string&, const std::string&, const std::string&, const std::string&) override {}
};

class FormTest : public ::testing::Test {
protected:
    // Forms and tables live in one temporary folder that the alias "t" stands for, so ":t:f" is
    // the file f.fsl written by writeForm.
    void SetUp() override {
        data::Aliases a;
        a.setBase(dir);
        a.addAlias("t", "Standard", ".");
        rt = std::make_unique<Runtime>(std::move(a));
        rt->setDesktop(&desktop);
    }
    // Closing the windows comes before the runtime is destroyed, and both before the members go,
    // since the runtime still uses the desktop.
    void TearDown() override {
        rt->closeAllWindows();
        rt.reset();
    }
    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before a form is opened from it.
    void writeForm(const std::string& name, const std::string& json) { std::ofstream(dir / name) << json; }
    // Fills a table of one field with n1, n2 and so on. With `keyed` the index is made before the
    // records go in. A failing ASSERT ends only this helper, not the test that called it.
    void makeTable(const std::string& name, int rows, bool keyed = false) {
        auto t = data::Table::create(dir / name, {{"Name", *data::FieldType::parse("A20")}});
        ASSERT_TRUE(ok(t));
        if (keyed) {
            ASSERT_TRUE(ok(t->index({"Name"})));
        }
        auto c = data::Cursor::open(dir / name);
        for (int i = 1; i <= rows; ++i) ASSERT_TRUE(ok(c->insertRecord({Value("n" + std::to_string(i))})));
    }
    // Reads through a cursor of its own, so a test sees what the table holds and not what a form
    // displays. A blank name comes out as "", and a failed read as an empty list.
    std::vector<std::string> names(const std::string& table) {
        auto c = data::Cursor::open(dir / table);
        std::vector<std::string> out;
        for (auto& r : c->records(1, c->nRecords()).valueOr({})) out.push_back(r[0].isBlank() ? "" : r[0].asString());
        return out;
    }

    TempDir tmp{"ui"};
    // Has to stand after tmp: members are initialized in the order they are declared, and this one
    // copies tmp's path.
    const fs::path dir = tmp.path;
    RecordingDesktop desktop;
    std::unique_ptr<Runtime> rt;
};

// A lies inside Box while B and Ok lie on the page itself, so the tests can tell the order of the
// tree from a flat one. The code "probe" must be registered before this form is opened, as a form
// with an unknown code unit fails to open.
const char* kTwoFields = R"({"kind": "form", "name": "F", "title": "T", "code": "probe",
  "page": {"name": "Page", "w": 3000, "h": 2000, "objects": [
    {"name": "Box", "kind": "box", "x": 0, "y": 0, "w": 3000, "h": 1000, "objects": [
      {"name": "A", "kind": "field", "x": 10, "y": 10, "w": 500, "h": 200}]},
    {"name": "B", "kind": "field", "x": 10, "y": 1100, "w": 500, "h": 200},
    {"name": "Ok", "kind": "button", "x": 1000, "y": 1100, "w": 500, "h": 300, "objects": [
      {"name": "OkLabel", "kind": "text", "x": 10, "y": 10, "w": 200, "h": 100, "text": "OK"}]}]}})";

// A code unit that logs every event it receives.
struct Probe : CodeUnit {};
// Call it before the form is opened. The log is held by reference and must live as long as
// handlers can run; `extra` is copied, because the unit is made only when a form opens, after this
// call has returned.
void registerProbe(Runtime& rt, std::vector<std::string>& log, std::function<void(UnitBinder&)> extra = {}) {
    rt.code().add("probe", [&log, extra](Form&, UnitBinder& b) {
        for (const char* o : {"#form", "Page", "Box", "A", "B", "Ok"}) {
            for (EventKind k : {EventKind::Open, EventKind::NewValue, EventKind::Arrive, EventKind::KeyPhysical,
                                EventKind::KeyChar, EventKind::PushButton}) {
                std::string name = o;
                b.on(o, k, [&log, name, k](Event& e) {
                    std::string line = name + " " + eventKindName(k);
                    // The form sees a physical key twice, once as prefilter and once after the
                    // object, and the suffix " pre" tells the two passes apart.
                    if (k == EventKind::KeyPhysical) line += e.IsPreFilter() ? " pre" : "";
                    if (k == EventKind::NewValue && e.Reason() == ValueReason::StartupValue) line += " startup";
                    log.push_back(line);
                });
            }
        }
        // Runs after the logging handlers are bound, so a handler that `extra` binds for the same
        // object and event takes the place of the logging one.
        if (extra) extra(b);
        return std::make_unique<Probe>();
    });
}

TEST_F(FormTest, OpeningDeliversOpensThenStartupValuesThenFocus) {
    std::vector<std::string> log;
    registerProbe(*rt, log);
    writeForm("f.fsl", kTwoFields);
    FormHandle h(*rt);
    ASSERT_TRUE(h.Open(":t:f"));
    // Parents open before what they hold: Box, then A, and only then B. Startup values come when
    // everything is open, and only for the two fields. The label in the button is not among the
    // logged objects.
    std::vector<std::string> expected = {"#form open",  "Page open",         "Box open",         "A open",  "B open",
                                         "Ok open",     "A newValue startup", "B newValue startup", "A arrive"};
    EXPECT_EQ(expected, log);
    EXPECT_EQ("A", h.form()->focus()->name());
}

TEST_F(FormTest, KeysPassThePrefilterTheObjectTheFormThenTyping) {
    std::vector<std::string> log;
    registerProbe(*rt, log);
    writeForm("f.fsl", kTwoFields);
    FormHandle h(*rt);
    ASSERT_TRUE(h.Open(":t:f"));
    // Drops the events of opening, so that the log starts with the key.
    log.clear();
    h.form()->keyPress({'X', "x"});
    // The form has the first look and, after the object with the focus, a second one. The
    // character event and the typing come last, so a handler on the way can still prevent them.
    std::vector<std::string> expected = {"#form keyPhysical pre", "A keyPhysical", "#form keyPhysical", "A keyChar"};
    EXPECT_EQ(expected, log);
    EXPECT_EQ("x", h.form()->displayText(*h.form()->object("A")));
    // Tab moves on in tab order (the field in the box first, then B, then the button).
    log.clear();
    h.form()->keyPress({VK_TAB, "\t"});
    EXPECT_EQ("B", h.form()->focus()->name());
    // Position 4 leaves room for four entries before it, as many as the letter X logged above.
    EXPECT_EQ("A newValue", log[4]);  // the typed field gets its new value when it is left
}

TEST_F(FormTest, ADisabledDefaultSkipsTheFormsOwnPassAndTyping) {
    std::vector<std::string> log;
    registerProbe(*rt, log, [&](UnitBinder& b) {
        // Replaces the probe's own handler for this event, which is why "A keyPhysical" is missing
        // from the expected log.
        b.on("A", EventKind::KeyPhysical, [&](Event& e) {
            log.push_back("A swallows");
            e.DisableDefault();
        });
    });
    writeForm("f.fsl", kTwoFields);
    FormHandle h(*rt);
    ASSERT_TRUE(h.Open(":t:f"));
    log.clear();
    h.form()->keyPress({'X', "x"});
    // The prefilter pass has already happened when A gets the key, so it stays in the log; the
    // form's second pass and keyChar are gone.
    std::vector<std::string> expected = {"#form keyPhysical pre", "A swallows"};
    EXPECT_EQ(expected, log);
    EXPECT_EQ("", h.form()->displayText(*h.form()->object("A")));
}

TEST_F(FormTest, WaitGivesTheReturnValueAndTheFormStaysReadable) {
    writeForm("d.fsl", R"({"kind": "form", "title": "D", "page": {"w": 100, "h": 100, "objects": [
        {"name": "A", "kind": "field", "x": 0, "y": 0, "w": 50, "h": 50}]}})");
    FormHandle h(*rt);
    ASSERT_TRUE(h.Open(":t:d"));
    // Runs inside Wait, through the desktop's runUntil, and stands for the user typing and then
    // leaving the form.
    desktop.onRun = [&] {
        ASSERT_TRUE(ok(h.form()->setValue(*h.form()->object("A"), Value("typed"))));
        h.form()->FormReturn(Value(SmallInt(1)));
    };
    EXPECT_EQ(Value(SmallInt(1)), h.Wait());
    // FormReturn ends the wait but doesn't close the form, so the caller can still read the fields
    // and wait again.
    EXPECT_TRUE(h.form()->isOpen());
    EXPECT_EQ("typed", objectOf(*h.form(), "A").text());
    // Closed before it returns: the wait ends with no value, the objects stay readable.
    desktop.onRun = [&] { rt->closeForm(*h.form()); };
    // A blank value is how the caller learns that the form was closed and returned nothing.
    EXPECT_TRUE(h.Wait().isBlank());
    EXPECT_EQ("typed", objectOf(*h.form(), "A").text());
    h.Close();  // closing a closed form does nothing
    EXPECT_FALSE(h.form()->isOpen());
}

// One name for each way to fail, in the order of the list: no such file, text that is no JSON, no
// page, a table that doesn't exist, a code unit that nobody registered, and an unknown alias.
TEST_F(FormTest, MissingOrMalformedFormsFailWithAReason) {
    writeForm("bad.fsl", "{ not json");
    writeForm("nopage.fsl", R"({"kind": "form"})");
    writeForm("nomodel.fsl", R"({"kind": "form", "dataModel": [{"table": ":t:absent.db"}], "page": {"w": 1, "h": 1}})");
    writeForm("nocode.fsl", R"({"kind": "form", "code": "unknown", "page": {"w": 1, "h": 1}})");
    for (const char* name : {":t:missing", ":t:bad", ":t:nopage", ":t:nomodel", ":t:nocode", ":nosuchalias:x"}) {
        FormHandle h(*rt);
        auto opened = h.Open(name);
        ASSERT_FALSE(opened) << name;
        EXPECT_FALSE(opened.reason().empty()) << name;
    }
    // A failed open must not leave a half-made window behind.
    EXPECT_TRUE(rt->windows().empty());
}

TEST_F(FormTest, ADropDownListGrowsWhenTheSelectionIsOnePastTheEnd) {
    writeForm("l.fsl", R"({"kind": "form", "page": {"w": 100, "h": 100, "objects": [
        {"name": "D", "kind": "dropdown", "x": 0, "y": 0, "w": 50, "h": 50, "objects": [
          {"name": "List", "kind": "list", "x": 0, "y": 0, "w": 10, "h": 10, "items": ["a", "b"]}]}]}})");
    FormHandle h(*rt);
    ASSERT_TRUE(h.Open(":t:l"));
    Obj list = objectOf(*h.form(), "D.List");
    EXPECT_EQ(2, list.count());
    // Empties the list, so that the loop starts with a selection that is already one past the end.
    ASSERT_TRUE(list.setCount(0));
    EXPECT_EQ("", list.listValue());
    for (long i = 1; i <= 3; ++i) {
        // With no entries, selecting 1 adds the first; with one entry, selecting 2 adds the
        // second, and so on. The new entry is then the selected one, and setListValue fills it.
        ASSERT_TRUE(list.setSelection(i));
        ASSERT_TRUE(list.setListValue("e" + std::to_string(i)));
    }
    EXPECT_EQ(3, list.count());
    // With three entries the one past the end is 4, so 5 is refused and the list doesn't grow.
    EXPECT_FALSE(list.setSelection(5));
    ASSERT_TRUE(list.setSelection(2));
    EXPECT_EQ("e2", list.listValue());
    // An unknown name in a path gives an object that is not valid, which the caller can ask about.
    EXPECT_FALSE(objectOf(*h.form(), "D.Nothing").valid());
}

TEST_F(FormTest, AHandlerThatThrowsIsReportedAndTheFormGoesOn) {
    std::vector<std::string> failures;
    rt->setFailureSink([&](const std::string& l) { failures.push_back(l); });
    // This unit binds the one handler that throws, and is used in place of registerProbe, since
    // both register under the name "probe".
    rt->code().add("probe", [](Form&, UnitBinder& b) {
        b.on("Ok", EventKind::PushButton, [](Event&) { throw std::runtime_error("out of luck"); });
        return std::make_unique<Probe>();
    });
    writeForm("f.fsl", kTwoFields);
    FormHandle h(*rt);
    ASSERT_TRUE(h.Open(":t:f"));
    // The exception doesn't reach the caller: click still gives true, and the failure goes to the
    // sink.
    EXPECT_TRUE(h.form()->click(*h.form()->object("Ok")));
    ASSERT_EQ(1u, failures.size());
    // Searched for inside the line, so that text around it doesn't matter; the object, the event
    // and the exception's own words have to be there.
    EXPECT_NE(std::string::npos, failures[0].find("Ok pushButton: out of luck"));
    h.form()->keyPress({'X', "x"});  // the form still takes input
    EXPECT_TRUE(h.form()->isOpen());
}

const char* kHistoryForm = R"({"kind": "form", "title": "H",
  "dataModel": [{"table": ":t:hist.db", "fields": [{"name": "Name", "type": "A20"}]}],
  "page": {"w": 1000, "h": 1000, "objects": [
    {"name": "Name", "kind": "field", "x": 0, "y": 0, "w": 500, "h": 200, "field": "Name", "table": ":t:hist.db"}]}})";

// The parameter is the number of records the table holds before the form is opened.
class TableActions : public FormTest, public ::testing::WithParamInterface<int> {
protected:
    // Opens the history form on a table of `records` records and asks for
    // DataEnd, DataBeginEdit, EditInsertLine and DataNextRecord.
    Obj openOnNewLastRow(FormHandle& h, int records) {
        // The table has to be there first, because a form whose data model names a missing table
        // doesn't open.
        makeTable("hist.db", records);
        writeForm("h.fsl", kHistoryForm);
        EXPECT_TRUE(h.Open(":t:h"));
        Obj name = objectOf(*h.form(), "Name");
        for (DataAction a : {DataAction::DataEnd, DataAction::DataBeginEdit, DataAction::EditInsertLine,
                             DataAction::DataNextRecord})
            EXPECT_TRUE(name.action(a) || (a == DataAction::DataEnd && records == 0));
        return name;
    }
};

TEST_P(TableActions, EndEditInsertNextAppendsOneBlankCurrentRecord) {
    int records = GetParam();
    FormHandle h(*rt);
    Obj name = openOnNewLastRow(h, records);
    ASSERT_TRUE(name.valid());
    // Inserting a line and moving on must leave one new row, not two: with 3 records the current
    // one is number 4, and with none it is number 1.
    EXPECT_EQ(records + 1, name.recNo());
    EXPECT_TRUE(name.isBlank());
    // Typed and posted on close, it is the last record.
    for (auto& k : {KeyPress{'N', "N"}, KeyPress{'E', "e"}, KeyPress{'W', "w"}}) h.form()->keyPress(k);
    // Nothing has posted the typed row explicitly; closing the form does it.
    h.Close();
    auto all = names("hist.db");
    // Checked before back() is used, which needs a list that is not empty.
    ASSERT_EQ(static_cast<size_t>(records + 1), all.size());
    EXPECT_EQ("New", all.back());
}

TEST_P(TableActions, ANewRowNeverTypedIntoIsNotWritten) {
    int records = GetParam();
    FormHandle h(*rt);
    openOnNewLastRow(h, records);
    // The same steps as in the test above but without typing, so closing has a blank row to drop
    // and the count stays as it was.
    h.Close();
    EXPECT_EQ(static_cast<size_t>(records), names("hist.db").size());
}

// None makes DataEnd fail, one makes the first record also the last, and three gives the last
// record others before it.
INSTANTIATE_TEST_SUITE_P(OnZeroOneAndThreeRecords, TableActions, ::testing::Values(0, 1, 3));

TEST_F(FormTest, AKeyViolationKeepsTheRowAndSaysSo) {
    // Keyed on Name, so that two equal names collide; the records are n1 and n2, and the grid
    // starts on n1.
    makeTable("k.db", 2, true);
    writeForm("k.fsl", R"({"kind": "form", "title": "K", "dataModel": [{"table": ":t:k.db"}],
      "page": {"w": 3000, "h": 3000, "objects": [
        {"name": "Grid", "kind": "tableframe", "x": 0, "y": 0, "w": 2000, "h": 2000, "table": ":t:k.db", "objects": [
          {"name": "Row", "kind": "record", "x": 0, "y": 0, "w": 1800, "h": 200, "objects": [
            {"name": "Name", "kind": "field", "x": 0, "y": 0, "w": 1800, "h": 200, "field": "Name"}]}]},
        {"name": "Other", "kind": "field", "x": 2100, "y": 0, "w": 500, "h": 200}]}})");
    FormHandle h(*rt);
    ASSERT_TRUE(h.Open(":t:k"));
    Form& f = *h.form();
    f.keyPress({VK_F9, ""});
    f.keyPress({VK_END, ""});     // entering selects the text; End puts the caret after it
    f.keyPress({VK_BACK, "\b"});  // "n1" becomes "n", then "n2" collides
    f.keyPress({'2', "2"});
    // From here on the log holds only what leaving the row brings about.
    desktop.log.clear();
    // Moving down posts the changed row first. The key n2 exists already, so the post fails and
    // the move doesn't take place.
    f.keyPress({VK_DOWN, ""});
    ASSERT_EQ(1u, desktop.log.size());
    EXPECT_EQ("msginfo Key Violation: A record with the same key already exists.", desktop.log[0]);
    EXPECT_EQ(1, objectOf(f, "Grid").recNo());
    // Undone with Escape, the row can be left again.
    f.keyPress({VK_ESCAPE, ""});
    f.keyPress({VK_DOWN, ""});
    EXPECT_EQ(2, objectOf(f, "Grid").recNo());
    h.Close();
    // The refused edit left no trace: the table holds what it held at the start.
    EXPECT_EQ((std::vector<std::string>{"n1", "n2"}), names("k.db"));
}

// A click in design mode only selects: the object clicked (and every other)
// stays the tree's own, so the rest of a double-click, and a desktop that
// goes on reading the object after the click, read a live object.
TEST_F(FormTest, DesignClicksSelectWithoutReplacingTheObjects) {
    writeForm("d.fsl", R"({"kind": "form", "name": "D", "title": "T", "page": {"name": "Page", "w": 3000, "h": 2000,
      "objects": [{"name": "Box", "kind": "box", "x": 0, "y": 0, "w": 3000, "h": 1000, "objects": [
        {"name": "A", "kind": "field", "x": 10, "y": 10, "w": 500, "h": 200}]}]}})");
    auto form = rt->openForm(":t:d", FormMode::Design);
    ASSERT_TRUE(ok(form));
    Form& f = **form;
    UIObject* a = f.object("A");
    UIObject* box = f.object("Box");
    ASSERT_TRUE(a && box);
    // An object built again from the document would not have this value, so it shows a replacement
    // even if the new object came to lie at the same address.
    a->topRow = 7;  // state of the live object that no file holds
    // A comes first and last with its parent Box between, so the selection goes outwards and back
    // in while the same two pointers stay in use.
    for (UIObject* o : {a, box, a}) {
        ASSERT_TRUE(ok(f.doubleClick(*o, 1)));
        EXPECT_EQ(o, designOf(f)->selected());
    }
    ASSERT_TRUE(ok(f.click(*box, 1)));
    // The name must still lead to the object found before the clicks.
    EXPECT_EQ(a, f.object("A"));
    EXPECT_EQ(7, f.object("A")->topRow);
    EXPECT_EQ((std::vector<std::string>{"Box"}), designOf(f)->model().selection());
}

// F8 in a design tries the form as it is now; a form that cannot run says
// why, on standard error and as a notice, and opens no window.
TEST_F(FormTest, TryingADesignThatCannotRunSaysWhy) {
    // The unknown kind doesn't keep the form from opening in design mode; it is refused only when
    // the form is to run.
    writeForm("g.fsl", R"({"kind": "form", "name": "G", "title": "T", "page": {"name": "Page", "w": 3000, "h": 2000,
      "objects": [{"name": "Gadget", "kind": "sparkline", "x": 0, "y": 0, "w": 900, "h": 300}]}})");
    std::vector<std::string> failures;
    rt->setFailureSink([&](const std::string& line) { failures.push_back(line); });
    auto form = rt->openForm(":t:g", FormMode::Design);
    ASSERT_TRUE(ok(form));
    // Removes the entry for the design's own window, so that the notice has to be the only entry
    // after F8.
    desktop.log.clear();
    (*form)->keyPress({VK_F8, ""});
    const std::string line = "try form :t:g: the object Gadget has an unknown kind \"sparkline\"";
    EXPECT_EQ((std::vector<std::string>{line}), failures);
    EXPECT_EQ((std::vector<std::string>{"notice " + line}), desktop.log);
    // The one window left is the design; the failed try added none.
    EXPECT_EQ(1u, rt->windows().size());
}

}  // namespace

namespace {

TEST_F(FormTest, NumberFieldsAlignRightUnlessTheFormSetsAnAlignment) {
    // The table has no records, so the alignment can only come from the types of the fields, not
    // from values in them.
    auto t = data::Table::create(dir / "n.db", {{"Name", *data::FieldType::parse("A20")},
                                                {"Count", *data::FieldType::parse("I")},
                                                {"Price", *data::FieldType::parse("N")}});
    ASSERT_TRUE(ok(t));
    // Count and Price are both numbers, and only Price sets an alignment, which tells the default
    // from the form's own choice. Loose is bound to no field, so it has no type to go by and stays
    // left.
    writeForm("n.fsl", R"({"kind": "form", "title": "N", "dataModel": [{"table": ":t:n.db"}],
      "page": {"w": 3000, "h": 3000, "objects": [
        {"name": "Name", "kind": "field", "x": 0, "y": 0, "w": 900, "h": 200, "field": "Name", "table": ":t:n.db"},
        {"name": "Count", "kind": "field", "x": 0, "y": 300, "w": 900, "h": 200, "field": "Count", "table": ":t:n.db"},
        {"name": "Price", "kind": "field", "x": 0, "y": 600, "w": 900, "h": 200, "field": "Price", "table": ":t:n.db",
         "align": "center"},
        {"name": "Loose", "kind": "field", "x": 0, "y": 900, "w": 900, "h": 200}]}})");
    FormHandle h(*rt);
    ASSERT_TRUE(h.Open(":t:n"));
    Form& f = *h.form();
    EXPECT_EQ(f.object("Name")->alignment, "left");
    EXPECT_EQ(f.object("Count")->alignment, "right") << "a number, no alignment set";
    EXPECT_EQ(f.object("Price")->alignment, "center") << "the form's own alignment stays";
    EXPECT_EQ(f.object("Loose")->alignment, "left");
}

}  // namespace
