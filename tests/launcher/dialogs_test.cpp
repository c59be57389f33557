// The three dialogs, driven as their caller drives them: opened by name,
// waited for while an input script plays on the scripted desktop, read while
// still open, then closed; and the tables they leave behind.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/units.h"
#include "app/workspace.h"
#include "host/data/aliases.h"
#include "host/data/cursor.h"
#include "host/scripted/script_reader.h"
#include "host/scripted/scripted_desktop.h"
#include "host/ui/obj.h"
#include "host/ui/runtime.h"
#include "host/ui/table_ops.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using host::SmallInt;
using host::Value;
using host::ui::Form;

namespace {

using Names = std::vector<std::string>;
using Config = std::vector<std::pair<std::string, std::string>>;  // Category, Value in key order

// The doubled backslash is C++ escaping for a single one, so the name handed to Open is
// ":util:zorl\zb_input". The tables of the dialogs are named under the same alias.
const char* const kInput = ":util:zorl\\zb_input";
const char* const kOptions = ":util:zorl\\zb_opt";
const char* const kAbout = ":util:zorl\\zb_about";

// Gives each test its own workspace, runtime and pair of tables. A test fills the tables with
// addHistory or addConfig, calls run, looks at the dialog through form() and text() while it is
// still open, calls close, and then compares the tables with history() or config(). The tables are
// read and written through their files with a Cursor, so what a test expects does not rest on what
// the dialog shows.
class DialogTest : public ::testing::Test {
protected:
    // The aliases must be loaded from the workspace made just before. They must also have their
    // base set before they are moved into the runtime, because every ":util:" name used later is
    // resolved there.
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(ok(app::makeWorkspace(dir_)));
        auto aliases = host::data::Aliases::load(dir_ / "aliases");
        ASSERT_TRUE(ok(aliases));
        aliases->setBase(dir_);
        rt_ = std::make_unique<host::ui::Runtime>(std::move(*aliases));
        app::registerLauncherUnits(*rt_);
        // The sink writes into this fixture. failures_ is declared after rt_ and so would be
        // destroyed before it; TearDown resets the runtime earlier, so the sink cannot outlive the
        // list.
        rt_->setFailureSink([this](const std::string& line) { failures_.push_back(line); });
        // The tables as the start-up script leaves them on a first start.
        makeConfig("A40");
        ASSERT_TRUE(ok(host::ui::CreateTable(*rt_, ":util:zorl\\fhistory", {{"Name", "A80"}})));
    }

    // The order matters: the handle was made from the runtime and goes first, and the desktop goes
    // last because the runtime was given a plain pointer to it. handle_ is null in a test that
    // never got as far as run. After a test that used close(), Close is called here a second time.
    void TearDown() override {
        if (handle_) handle_->Close();
        handle_.reset();
        rt_.reset();
        desktop_.reset();
    }

    // SetUp calls this with "A40" for the usual table. A test may call it again with another type
    // for Value, before adding records, to put a table with narrower values in place.
    void makeConfig(const std::string& valueType) {
        ASSERT_TRUE(ok(host::ui::CreateTable(*rt_, ":util:zorl\\fconfig", {{"Category", "A1"}, {"Value", valueType}})));
        host::ui::TableHandle t(*rt_);
        ASSERT_TRUE(ok(t.Attach(":util:zorl\\fconfig")));
        // Both fields make up the key. Two "H" records may therefore stand side by side with
        // different values, while the same pair cannot occur twice. Records come back in key
        // order, which the expected lists follow: "H" before "P", and "100" before "50" because
        // the values are text.
        ASSERT_TRUE(ok(t.Index({"Category", "Value"})));
    }

    // Resolved by the runtime itself, so the tests look at the same file that the dialog's name
    // for the table leads to.
    fs::path tableFile(const std::string& name) { return *rt_->resolve(":util:zorl\\" + name, ".db"); }

    // Moves to the end before each insertion. fhistory gets no key, so its records stand in the
    // order given here; in fconfig the key decides the place.
    void addRecords(const std::string& table, const std::vector<host::data::Record>& records) {
        auto c = host::data::Cursor::open(tableFile(table));
        ASSERT_TRUE(ok(c));
        for (const auto& r : records) {
            c->end();
            ASSERT_TRUE(c->insertRecord(r)) << table;
        }
    }
    void addHistory(const Names& names) {
        std::vector<host::data::Record> rs;
        // An empty name is stored as a blank value. history() turns it back into "", so the lists
        // before and after can be compared directly.
        for (auto& n : names) rs.push_back({n.empty() ? Value() : Value(n)});
        addRecords("fhistory", rs);
    }
    void addConfig(const Config& config) {
        std::vector<host::data::Record> rs;
        for (auto& [c, v] : config) rs.push_back({Value(c), Value(v)});
        addRecords("fconfig", rs);
    }

    // Record numbers start at 1, so the range 1 to nRecords() is the whole table. When the table
    // cannot be opened or read the list is empty, which a caller cannot tell from a table without
    // records.
    std::vector<host::data::Record> records(const std::string& table) {
        auto c = host::data::Cursor::open(tableFile(table));
        if (!c) return {};
        return c->records(1, c->nRecords()).valueOr({});
    }
    Names history() {
        Names out;
        for (auto& r : records("fhistory")) out.push_back(host::plainText(r[0]));
        return out;
    }
    Config config() {
        Config out;
        for (auto& r : records("fconfig")) out.emplace_back(host::plainText(r[0]), host::plainText(r[1]));
        return out;
    }

    // Opens a dialog by name, lets `before` act on it as the caller does
    // before the wait, and waits while `script` plays. The dialog stays open.
    Value run(const std::string& name, const std::string& script, const std::function<void(Form&)>& before = {}) {
        // The script stream, the desktop and the handle are members, not locals, because the
        // dialog is still open when run returns and close() goes on using them.
        input_ = std::make_unique<std::istringstream>(script);
        out_.str("");
        desktop_ = std::make_unique<host::scripted::ScriptedDesktop>(*rt_, *input_, out_);
        rt_->setDesktop(desktop_.get());
        handle_ = std::make_unique<host::ui::FormHandle>(*rt_);
        // run returns a value, so a fatal ASSERT cannot be used here. The failure is recorded and
        // the wait is skipped, since there is no form to wait for.
        if (auto opened = handle_->Open(name); !opened) {
            ADD_FAILURE() << "cannot open " << name << ": " << opened.reason();
            return Value::undefined();
        }
        if (before) before(*handle_->form());
        return handle_->Wait();
    }

    // Closes the dialog as the caller does; the script must have been used up
    // and must have run without an error.
    void close() {
        // finish comes before failed(), so that script lines left over are counted as well. The
        // transcript is printed when the check fails.
        handle_->Close();
        desktop_->finish();
        EXPECT_FALSE(desktop_->failed()) << out_.str();
    }

    // For use between run and close: it needs the handle that run made and a form that is open.
    Form& form() { return *handle_->form(); }
    // The path may lead through containers with dots, as in "FCONFIG.ConfigRecord.Value".
    std::string text(const std::string& path) { return host::ui::objectOf(form(), path).text(); }
    std::string transcript() const { return out_.str(); }

    // Builds the line the transcript should hold for a message. Using the desktop's own quote
    // keeps the line break inside a message text in the form the transcript has it, and the final
    // newline makes a match cover the line up to its end.
    static std::string msgInfoLine(const std::string& title, const std::string& text) {
        return "msginfo " + host::scripted::quote(title) + " " + host::scripted::quote(text) + "\n";
    }
    // Goes on one character after each hit, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    static long count(const std::string& hay, const std::string& needle) {
        long n = 0;
        for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
        return n;
    }

    // dir_ is initialised from tmp_, and members are built in the order of their declaration, so
    // tmp_ must stay in front of it.
    TempDir tmp_{"dialogs"};
    const fs::path dir_ = tmp_.path;
    std::unique_ptr<host::ui::Runtime> rt_;
    std::unique_ptr<std::istringstream> input_;
    std::ostringstream out_;
    std::unique_ptr<host::scripted::ScriptedDesktop> desktop_;
    std::unique_ptr<host::ui::FormHandle> handle_;
    std::vector<std::string> failures_;  // reported by the host and the dialogs
};

// A test name made of a script line ("key Alt+F4" -> "key_Alt_F4").
std::string lineName(const ::testing::TestParamInfo<const char*>& info) {
    std::string n = info.param;
    // GoogleTest accepts only letters, digits and underscores in these names. The cast is needed
    // because isalnum is undefined for negative char values.
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// False also when the value cannot be converted, so a result that is no number never passes for a
// button's 0 or 1.
bool returned(const Value& v, SmallInt n) {
    auto got = host::toSmallInt(v);
    return got && *got == n;
}

// ---------------------------------------------------------------- name input

class NameInputOpenTest : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(NameInputOpenTest, OpensOnANewEmptyLastEntry) {
    const long n = GetParam();
    Names names;
    for (long i = 1; i <= n; ++i) names.push_back("name" + std::to_string(i));
    addHistory(names);

    Value result = run(kInput, "click CancelButton\n", [&](Form& f) {
        host::ui::Obj name = host::ui::objectOf(f, "Name");
        host::ui::Binding* b = f.binding(*name.raw());
        // A fatal failure inside the callback leaves only the callback; run still waits and the
        // script still plays to Cancel.
        ASSERT_NE(b, nullptr);
        // The new row counts although it is not stored: with 3 names the dialog stands on record 4
        // of 4, and with an empty table on record 1 of 1.
        EXPECT_EQ(name.recNo(), n + 1);
        EXPECT_EQ(b->rowCount(), n + 1);
        EXPECT_TRUE(b->onNewRow());
        EXPECT_TRUE(b->editMode());
        EXPECT_TRUE(name.isBlank());
        EXPECT_EQ(f.focus(), name.raw());
    });
    EXPECT_TRUE(returned(result, 0));
    close();
    EXPECT_EQ(history(), names);  // the untouched new entry is never written
}

INSTANTIATE_TEST_SUITE_P(Dialogs, NameInputOpenTest, ::testing::Values(0, 1, 3));

struct InputCase {
    const char* what;
    Names before;
    const char* script;
    SmallInt result;
    const char* name;  // what the caller reads from Name
    Names after;       // fhistory once the dialog is closed
};

class NameInputTest : public DialogTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(NameInputTest, ConfirmsCancelsAndKeepsTheHistory) {
    const InputCase& c = GetParam();
    addHistory(c.before);
    Value result = run(kInput, c.script);
    EXPECT_TRUE(returned(result, c.result)) << host::plainText(result);
    EXPECT_TRUE(form().isOpen());  // the caller reads the field before it closes the dialog
    EXPECT_EQ(text("Name"), c.name);
    close();
    EXPECT_EQ(history(), c.after);
}

// Enter drops the first record with the same name, and only when there is another one besides the
// current. From {"a", "b", "a"}, typing "a" makes a fourth record and the first goes, leaving
// {"b", "a", "a"}. In OlderEntryByArrowKeys the dialog starts on the new row 5; three times Up
// leads to "z", "x" and "y", Down leads back to the "x" in row 3, and Enter then drops the "x" in
// row 1.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, NameInputTest,
    ::testing::Values(
        InputCase{"NewNameWithEnter", {"a", "b"}, "type \"c\"\nkey Enter\n", 1, "c", {"a", "b", "c"}},
        InputCase{"KnownNameWithEnterDropsTheOlderCopy", {"a", "b"}, "type \"a\"\nkey Enter\n", 1, "a", {"b", "a"}},
        InputCase{"NameKnownTwiceLosesOnlyTheOldestCopy", {"a", "b", "a"}, "type \"a\"\nkey Enter\n", 1, "a",
                  {"b", "a", "a"}},
        InputCase{"OKButtonDropsNoCopy", {"a"}, "type \"a\"\nclick OKButton\n", 1, "a", {"a", "a"}},
        // Up and Down page through the history; the chosen entry stays in its place.
        InputCase{"OlderEntryByArrowKeys", {"x", "y", "x", "z"}, "key Up\nkey Up\nkey Up\nkey Down\nkey Enter\n", 1,
                  "x", {"y", "x", "z"}},
        // An empty name drops no blank entry, and the caller reads it empty.
        InputCase{"EmptyNameWithEnter", {"a", "", "b"}, "key Enter\n", 1, "", {"a", "", "b"}},
        InputCase{"InsertAndCtrlDeleteDoNothing", {"a", "b"}, "key Up\nkey Insert\nkey Ctrl+Delete\nclick CancelButton\n",
                  0, "b", {"a", "b"}},
        InputCase{"F4Cancels", {"a"}, "key F4\n", 0, "", {"a"}},
        InputCase{"AltF4CancelsWithoutClosing", {"a"}, "key Alt+F4\n", 0, "", {"a"}},
        InputCase{"CancelButton", {"a"}, "click CancelButton\n", 0, "", {"a"}}),
    [](const ::testing::TestParamInfo<InputCase>& i) { return std::string(i.param.what); });

// ---------------------------------------------------------------- options

struct OpenCase {
    const char* what;
    Config before;
    const char* shown;
    Config after;  // after Cancel
};

class OptionsOpenTest : public DialogTest, public ::testing::WithParamInterface<OpenCase> {};

// The default is stored on opening, so it is in the table even though the script only cancels.
TEST_P(OptionsOpenTest, ShowsTheHistoryLengthAndStoresTheDefaultWhenNoneIsUsable) {
    const OpenCase& c = GetParam();
    addConfig(c.before);
    // text() already works inside the callback, because run sets handle_ before it calls it.
    Value result = run(kOptions, "click CancelButton\n", [&](Form&) { EXPECT_EQ(text("HistLength"), c.shown); });
    EXPECT_TRUE(returned(result, 0));
    close();
    EXPECT_EQ(config(), c.after);
}

// The shown value comes from the first "H" record in key order, and that order is one of text:
// "40000" stands before "50". A default added beside a "P" record lands in front of it.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, OptionsOpenTest,
    ::testing::Values(OpenCase{"NoRecordAtAll", {}, "100", {{"H", "100"}}},
                      OpenCase{"OnlyDirectoryEntries", {{"P", "Form (:form:)"}}, "100",
                               {{"H", "100"}, {"P", "Form (:form:)"}}},
                      OpenCase{"TwoRecordsShowTheFirst", {{"H", "100"}, {"H", "50"}}, "100",
                               {{"H", "100"}, {"H", "50"}}},
                      // Another program's values that are no SmallInt are shown as they are,
                      // and no second "H" record is added.
                      OpenCase{"OutOfRangeValueShownAsText", {{"H", "40000"}, {"H", "50"}}, "40000",
                               {{"H", "40000"}, {"H", "50"}}},
                      OpenCase{"NotANumberShownAsText", {{"H", "abc"}}, "abc", {{"H", "abc"}}}),
    [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.what); });

class OptionsCancelTest : public DialogTest, public ::testing::WithParamInterface<const char*> {};

// Two Backspaces clear "50" before "30" is typed. The field still reads "30" after the wait while
// the table keeps "50", so typing alone stores nothing.
TEST_P(OptionsCancelTest, WritesNoHistoryLength) {
    addConfig({{"H", "50"}});
    Value result =
        run(kOptions, std::string("click HistLength\nkey Backspace\nkey Backspace\ntype \"30\"\n") + GetParam() + "\n");
    EXPECT_TRUE(returned(result, 0));
    EXPECT_TRUE(form().isOpen());
    EXPECT_EQ(text("HistLength"), "30");
    close();
    EXPECT_EQ(config(), (Config{{"H", "50"}}));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, OptionsCancelTest, ::testing::Values("click CancelButton", "key F4", "key Alt+F4"), lineName);

struct OkCase {
    const char* what;
    Config before;
    const char* typed;  // replaces the shown history length; nullptr: no change
    Config after;
    bool message;  // the update failed
};

class OptionsOkTest : public DialogTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(OptionsOkTest, StoresTheHistoryLengthAsTheOneHRecord) {
    const OkCase& c = GetParam();
    addConfig(c.before);
    std::string script;
    // Three Backspaces clear the longest value used here, "100" or "abc"; with a shorter one such
    // as "50" the extra key has nothing left to delete.
    if (c.typed) script = "click HistLength\nkey Backspace\nkey Backspace\nkey Backspace\ntype \"" + std::string(c.typed) + "\"\n";
    script += "click OKButton\n";
    Value result = run(kOptions, script);
    EXPECT_TRUE(returned(result, 1));  // also when the update failed
    std::string msg = msgInfoLine("Zorbel Options", "Could not update the table\n':util:zorl\\fconfig.db'.");
    // The message must come exactly once when the update fails and not at all otherwise.
    EXPECT_EQ(count(transcript(), msg), c.message ? 1 : 0) << transcript();
    close();
    EXPECT_EQ(config(), c.after);
}

// A good number replaces all "H" records by one: {"100", "50"} with "30" typed leaves just "30". A
// refused one, such as "abc" or "99999", leaves the table as it was. "P" records are not touched
// in either case.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, OptionsOkTest,
    ::testing::Values(
        OkCase{"Unchanged", {{"H", "100"}}, nullptr, {{"H", "100"}}, false},
        OkCase{"TwoRecordsBecomeOne", {{"H", "100"}, {"H", "50"}}, "30", {{"H", "30"}}, false},
        OkCase{"DirectoryEntriesStay", {{"H", "50"}, {"P", "Form (:form:)"}}, "7", {{"H", "7"}, {"P", "Form (:form:)"}},
               false},
        OkCase{"NotANumberKeepsTheOldRecord", {{"H", "50"}}, "abc", {{"H", "50"}}, true},
        // OK on a stored text that is no number checks it as a typed one.
        OkCase{"StoredTextStaysUntilANumberIsTyped", {{"H", "abc"}}, nullptr, {{"H", "abc"}}, true},
        OkCase{"StoredTextReplacedByATypedNumber", {{"H", "abc"}}, "20", {{"H", "20"}}, false},
        OkCase{"OutOfRangeKeepsTheOldRecord", {{"H", "50"}}, "99999", {{"H", "50"}}, true}),
    [](const ::testing::TestParamInfo<OkCase>& i) { return std::string(i.param.what); });

TEST_F(DialogTest, OptionsFailedInsertionUndoesTheDeletion) {
    // A configuration table whose values hold two characters: "100" fits the
    // deletion's example but not the new record.
    makeConfig("A2");
    // "50" just fits into the two characters, so the table starts with a valid record that the
    // failed update has to bring back.
    addConfig({{"H", "50"}});
    Value result = run(kOptions, "click HistLength\nkey Backspace\nkey Backspace\ntype \"100\"\nclick OKButton\n");
    EXPECT_TRUE(returned(result, 1));
    EXPECT_EQ(count(transcript(), msgInfoLine("Zorbel Options", "Could not update the table\n':util:zorl\\fconfig.db'.")),
              1);
    // The failure is reported in two places: the message on the desktop for the user, and one line
    // to the runtime's failure sink that names the table.
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_NE(failures_[0].find("fconfig"), std::string::npos) << failures_[0];
    close();
    EXPECT_EQ(config(), (Config{{"H", "50"}}));
}

TEST_F(DialogTest, OptionsNewDirectoryEntryBecomesAPRecord) {
    addConfig({{"H", "100"}, {"P", "Table (:db:)"}});
    // The frame shows the "P" records only; Down on its last row starts a new one.
    Value result = run(kOptions, "click FCONFIG.ConfigRecord.Value\nkey Down\ntype \"Form (:form:)\"\nclick OKButton\n",
                       [&](Form& f) {
                           // The binding belongs to the frame, not to a field in it. It counts 1
                           // row although the table holds two records, because the "H" record is
                           // not among its rows.
                           host::ui::Binding* b = f.binding(*f.object("FCONFIG"));
                           ASSERT_NE(b, nullptr);
                           EXPECT_EQ(b->rowCount(), 1);
                           EXPECT_TRUE(b->editMode());
                       });
    EXPECT_TRUE(returned(result, 1));
    // The row left for the button is in the table before the caller reads it.
    EXPECT_EQ(config(), (Config{{"H", "100"}, {"P", "Form (:form:)"}, {"P", "Table (:db:)"}}));
    // The script typed only the value, so "P" was filled in by the dialog. The frame still stands
    // on the new record, although that record sorts before "Table (:db:)" in the table.
    EXPECT_EQ(text("FCONFIG.ConfigRecord.Category"), "P");
    EXPECT_EQ(text("FCONFIG.ConfigRecord.Value"), "Form (:form:)");
    close();
}

TEST_F(DialogTest, OptionsCategoryCannotBeTyped) {
    Value result = run(kOptions, "click FCONFIG.ConfigRecord.Category\ntype \"H\"\nclick CancelButton\n");
    EXPECT_TRUE(returned(result, 0));
    close();
    // The table began empty, so the one record is the default stored on opening; the typed "H" has
    // left no trace.
    EXPECT_EQ(config(), (Config{{"H", "100"}}));
}

TEST_F(DialogTest, OptionsDuplicateEntryIsRefusedOnce) {
    addConfig({{"H", "100"}, {"P", "Form (:form:)"}});
    // The first OK cannot leave the row (key violation); Escape drops the typing.
    Value result = run(kOptions,
                       "click FCONFIG.ConfigRecord.Value\nkey Down\ntype \"Form (:form:)\"\nclick OKButton\n"
                       "key Escape\nclick OKButton\n");
    EXPECT_TRUE(returned(result, 1));
    // Only the start of the line is searched for, so the count does not depend on the wording of
    // the message. The second OK must add no further violation, since Escape has already dropped
    // the duplicate row.
    EXPECT_EQ(count(transcript(), "msginfo \"Key Violation\""), 1) << transcript();
    close();
    EXPECT_EQ(config(), (Config{{"H", "100"}, {"P", "Form (:form:)"}}));
}

// The caller sets the box to true before the wait, the click turns it off, and the caller reads
// false afterwards while the dialog is open. The dialog must therefore neither replace the value
// it was given nor lose the changed one.
TEST_F(DialogTest, OptionsStayOnTopIsTheCallers) {
    Value result = run(kOptions, "click StayOnTop\nclick OKButton\n",
                       [](Form& f) { host::ui::objectOf(f, "StayOnTop").setValue(Value(true)); });
    EXPECT_TRUE(returned(result, 1));
    EXPECT_EQ(host::ui::objectOf(form(), "StayOnTop").value(), Value(false));
    close();
}

// ---------------------------------------------------------------- about

class AboutTest : public DialogTest, public ::testing::WithParamInterface<const char*> {};

// Unlike the other two dialogs, which return 1 or 0, this one gives a blank value whichever way it
// is ended.
TEST_P(AboutTest, EndsWithoutAValue) {
    Value result = run(kAbout, std::string(GetParam()) + "\n");
    EXPECT_TRUE(result.isBlank()) << host::plainText(result);
    EXPECT_TRUE(form().isOpen());  // ended by the dialog itself, not closed
    close();
}

// Each string serves twice: as the script line to play and, through lineName, as the name of the
// test.
INSTANTIATE_TEST_SUITE_P(Dialogs, AboutTest, ::testing::Values("click OKButton", "key F4", "key Alt+F4"), lineName);

}  // namespace
