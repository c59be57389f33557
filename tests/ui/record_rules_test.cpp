// The rules a table view's records follow: Escape undoes the typing, then the
// record; Ctrl+Delete asks; a record another program changed or deleted since
// it was read asks before it is written, while this program's own handles
// never do; a table file deleted under the view keeps the unposted edit; a
// table another connection holds locked is waited for, then reported.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <deque>
#include <fstream>

#include "host/data/cursor.h"
#include "host/data/table.h"
#include "host/ui/binding.h"
#include "host/ui/obj.h"
#include "host/ui/runtime.h"
#include "tests/support/temp_dir.h"
#include "tests/support/result_check.h"

namespace fs = std::filesystem;
using namespace host;
using namespace host::ui;

namespace {

// Stands in for the user. Messages and questions go to one log in the order they come, so a test
// can check both what was said and that nothing was said.
class AnsweringDesktop : public Desktop {
public:
    std::vector<std::string> log;
    // Taken from the front, one for each question. With none left the answer is "nein", so a
    // question a test did not expect is declined and still shows in the log.
    std::deque<std::string> answers;
    void msgInfo(const std::string& t, const std::string& x) override { log.push_back("msginfo " + t + ": " + x); }
    std::string msgQuestion(const std::string& t, const std::string& x) override {
        std::string a = answers.empty() ? "nein" : answers.front();
        if (!answers.empty()) answers.pop_front();
        log.push_back("question " + t + ": " + x + " -> " + a);
        return a;
    }
    // Logged with the same "question" prefix, so the log does not tell which of the two calls was
    // made.
    std::string msgQuestionCancel(const std::string& t, const std::string& x) override { return msgQuestion(t, x); }
    std::optional<std::string> popupMenu(const PopupMenu&) override { return std::nullopt; }
    void windowOpened(Form&) override {}
    void windowClosed(Form&) override {}
    // Returns at once without looking at the condition, so no test can hang in it.
    void runUntil(const std::function<bool()>&) override {}
    void traceLine(const std::string&) override {}
    void operationDone(const std::string&, const std::string&, const std::string&, const std::string&) override {}
};

// Another program's write: a connection of its own, which this program's
// handles learn nothing about.
void otherProgram(const fs::path& file, const std::string& sql) {
    // The assertions in this helper return from the helper only; the calling test goes on. Without
    // an explicit transaction SQLite commits each statement by itself, so the change is in the
    // file before the connection closes.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
    char* err = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err)) << (err ? err : "");
    // SQLite allocates the error text and the caller must free it. It stays null on success, and
    // freeing null does nothing.
    sqlite3_free(err);
    sqlite3_close(db);
}

// Each test starts with the records Ada=1 and Bob=2 in x.db and a table view open on them,
// standing on Ada. Tests act through key presses and then compare three things: what the view
// shows, what the desktop logged and what the file holds.
class RecordRules : public ::testing::Test {
protected:
    void SetUp() override {
        auto t = data::Table::create(file(), {{"Name", *data::FieldType::parse("A20")}, {"Qty", *data::FieldType::parse("S")}});
        ASSERT_TRUE(ok(t));
        ASSERT_TRUE(ok(t->index({"Name"})));
        auto c = data::Cursor::open(file());
        ASSERT_TRUE(ok(c));
        ASSERT_TRUE(ok(c->insertRecord({Value("Ada"), Value(SmallInt(1))})));
        ASSERT_TRUE(ok(c->insertRecord({Value("Bob"), Value(SmallInt(2))})));
        data::Aliases a;
        // The alias path "." is relative to this base, so :t:x leads to x.db in the temporary
        // directory.
        a.setBase(dir.path);
        a.addAlias("t", "Standard", ".");
        rt = std::make_unique<Runtime>(std::move(a));
        rt->setDesktop(&desktop);
        ASSERT_TRUE(ok(rt->openTableView(":t:x")));
        // The runtime owns the window. The pointer is good until the window is closed, and SetUp
        // sets it anew each time it runs.
        view = rt->windows().back().get();
        key(VK_F9);
    }
    // Also called in the middle of a test that rebuilds the table. After it, view points to a
    // closed window until SetUp has run again.
    void TearDown() override {
        rt->closeAllWindows();
        rt.reset();
    }
    fs::path file() const { return dir.path / "x.db"; }
    void key(int vk, bool ctrl = false) {
        KeyPress k{vk, ""};
        k.ctrl = ctrl;
        view->keyPress(k);
    }
    // One key press for each character, with no key code. A char is one byte, so this suits plain
    // ASCII text.
    void type(const std::string& s) {
        for (char c : s) view->keyPress({0, std::string(1, c)});
    }
    void tab() { view->keyPress({VK_TAB, "\t"}); }
    // What the view shows for the current record, including typing that has not been converted
    // yet.
    std::string qty() { return view->displayText(*view->object("Qty")); }
    // Opens a cursor of its own at each call, so it tells what is in the file and not what the
    // view holds unposted. Record numbers start at 1.
    std::vector<std::string> stored() {
        auto c = data::Cursor::open(file());
        std::vector<std::string> out;
        for (auto& r : c->records(1, c->nRecords()).valueOr({})) out.push_back(plainText(r[0]) + "=" + plainText(r[1]));
        return out;
    }

    // Members are destroyed in reverse order, so the runtime goes before the desktop it has a
    // pointer to, and both go before the directory is removed. Keep rt below these two.
    TempDir dir{"rules"};
    AnsweringDesktop desktop;
    std::unique_ptr<Runtime> rt;
    Form* view = nullptr;
};

// Qty goes from 1 to a converted 7 to a typed 9, and the two Escapes take it back by the same
// steps. Down then has nothing to post: the file is as it was and nobody was asked.
TEST_F(RecordRules, EscapeUndoesTheTypingThenTheRecord) {
    tab();  // to Qty of Ada
    type("7");
    tab();  // converted into the record
    tab();
    type("9");
    EXPECT_EQ("9", qty());
    key(VK_ESCAPE);  // the typing since the field was entered
    EXPECT_EQ("7", qty());
    key(VK_ESCAPE);  // the record
    EXPECT_EQ("1", qty());
    key(VK_DOWN);
    EXPECT_EQ((std::vector<std::string>{"Ada=1", "Bob=2"}), stored());
    EXPECT_TRUE(desktop.log.empty());
}

// The conversion comes before the move, so a failure holds both the field and the record: the
// focus stays on Qty and the grid on record 1.
TEST_F(RecordRules, TextThatDoesNotConvertKeepsTheUserInTheFieldAndWritesNothing) {
    tab();
    type("1.5");
    key(VK_DOWN);
    ASSERT_EQ(1u, desktop.log.size());
    EXPECT_EQ("msginfo Data Entry: Qty: \"1.5\" is not a whole number from -32768 to 32767", desktop.log[0]);
    EXPECT_EQ("Qty", view->focus()->name());
    EXPECT_EQ(1, objectOf(*view, "Grid").recNo());
    EXPECT_EQ("1.5", qty());  // kept as typed, to be mended
    // Two backspaces turn "1.5" into "1", which converts. Down now moves to record 2, and the
    // stored value is still 1.
    view->keyPress({VK_BACK, "\b"});
    view->keyPress({VK_BACK, "\b"});
    key(VK_DOWN);
    EXPECT_EQ((std::vector<std::string>{"Ada=1", "Bob=2"}), stored());
    EXPECT_EQ(2, objectOf(*view, "Grid").recNo());
}

// No answer is queued for the first press, so the desktop says "nein" and both records stay. Only
// the second press, answered "ja", deletes Ada.
TEST_F(RecordRules, CtrlDeleteAsksFirst) {
    key(VK_DELETE, true);
    EXPECT_EQ((std::vector<std::string>{"Ada=1", "Bob=2"}), stored());
    desktop.answers = {"ja"};
    key(VK_DELETE, true);
    EXPECT_EQ((std::vector<std::string>{"Bob=2"}), stored());
    ASSERT_EQ(2u, desktop.log.size());
    EXPECT_EQ("question Delete: Delete this record? -> nein", desktop.log[0]);
    EXPECT_EQ("question Delete: Delete this record? -> ja", desktop.log[1]);
}

// The view holds Ada=7, typed over the 1 it read, while the other program sets 5 or deletes the
// record. "ja" stores the 7, even putting a deleted record back; "nein" leaves what the other
// program made of it. In the SQL, c0 is Name and c1 is Qty.
TEST_F(RecordRules, ARecordAnotherProgramChangedOrDeletedAsksBeforeItIsWritten) {
    struct Case {
        const char* other;  // what the other program does to Ada meanwhile
        const char* answer;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"UPDATE records SET c1 = 5 WHERE c0 = 'Ada'", "ja", {"Ada=7", "Bob=2"}},
        {"UPDATE records SET c1 = 5 WHERE c0 = 'Ada'", "nein", {"Ada=5", "Bob=2"}},
        {"DELETE FROM records WHERE c0 = 'Ada'", "ja", {"Ada=7", "Bob=2"}},
        {"DELETE FROM records WHERE c0 = 'Ada'", "nein", {"Bob=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.other) + " " + c.answer);
        // Every case needs the starting records again. The view is closed before its file is
        // removed, and the file is removed before SetUp creates it. The log is emptied so that its
        // count belongs to this case alone.
        TearDown();
        fs::remove(file());
        desktop.log.clear();
        SetUp();
        tab();
        type("7");
        // The order matters: the view must have read Ada and been typed into before the other
        // write, and Down must come after it, because that is what posts the edit.
        otherProgram(file(), c.other);
        desktop.answers = {c.answer};
        key(VK_DOWN);
        ASSERT_EQ(1u, desktop.log.size());
        EXPECT_EQ(
            "question Record changed: The record was changed by another program.\nWrite yours over it? -> " +
                std::string(c.answer),
            desktop.log[0]);
        EXPECT_EQ(c.after, stored());
    }
}

TEST_F(RecordRules, ThisProgramsOwnHandlesNeverAsk) {
    tab();
    type("7");
    // A cursor of this program changes the record the view is editing.
    data::TCursor tc;
    // A newly opened cursor stands on the first record, so edit takes Ada without a move. The
    // cursor stores 4 over the 1 the view had read; the view's 7 then replaces the 4 without a
    // question.
    ASSERT_TRUE(ok(tc.open(file())));
    ASSERT_TRUE(tc.edit());
    ASSERT_TRUE(ok(tc.setField("Qty", Value(SmallInt(4)))));
    ASSERT_TRUE(ok(tc.endEdit()));
    ASSERT_TRUE(ok(tc.close()));
    key(VK_DOWN);
    EXPECT_TRUE(desktop.log.empty());
    EXPECT_EQ((std::vector<std::string>{"Ada=7", "Bob=2"}), stored());
}

// The file goes while the view still has it open. The edit cannot be posted, so Qty keeps its 7
// and the grid stays on record 1. Only the last message is compared.
TEST_F(RecordRules, ATableDeletedUnderTheViewSaysSoAndKeepsTheEdit) {
    tab();
    type("7");
    fs::remove(file());
    key(VK_DOWN);
    ASSERT_FALSE(desktop.log.empty());
    EXPECT_EQ("msginfo Table replaced: The table :t:x was deleted or replaced by another program.\n"
              "Your changes stay in the window; copy them from there.",
              desktop.log.back());
    EXPECT_EQ("7", qty());
    EXPECT_EQ(1, objectOf(*view, "Grid").recNo());
}

TEST_F(RecordRules, ATableLockedByAnotherProgramIsReportedAfterAWait) {
    tab();
    type("7");
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file().c_str(), &db));
    // The exclusive transaction keeps other connections from writing. This same thread holds it,
    // so it cannot end while Down is being handled: the wait has to run out and be reported.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
    key(VK_DOWN);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(1u, desktop.log.size());
    EXPECT_NE(std::string::npos, desktop.log[0].find("busy")) << desktop.log[0];
    EXPECT_EQ("7", qty());
    key(VK_DOWN);  // free again: posted
    EXPECT_EQ((std::vector<std::string>{"Ada=7", "Bob=2"}), stored());
}

// The question is answered "ja" first, so the delete gets as far as the locked file. Its failure
// is looked for in the runtime's failure sink, with the table and the cause in one line.
TEST_F(RecordRules, ADeleteThatFailsSaysWhyAndKeepsTheRecord) {
    std::vector<std::string> failures;
    rt->setFailureSink([&](const std::string& line) { failures.push_back(line); });
    desktop.answers.push_back("ja");
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file().c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
    key(VK_DELETE, true);
    // The lock must go before stored() reads the file through another connection.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(1u, failures.size());
    EXPECT_NE(std::string::npos, failures[0].find("delete a record of :t:x: the table is busy")) << failures[0];
    EXPECT_EQ((std::vector<std::string>{"Ada=1", "Bob=2"}), stored());
}

// Uses a binding directly, without the view. Setting a filter posts the pending edit first. Bob
// renamed to Ada breaks the key, and that shows only at the post, not when the field is set. The
// filter is then not applied, and the row stays dirty with its new name.
TEST_F(RecordRules, AFilterKeepsTheRowItCannotPost) {
    auto table = data::openTable(file());
    ASSERT_TRUE(ok(table));
    Binding b("t", file(), std::move(table).value());
    b.beginEdit();
    ASSERT_TRUE(ok(b.moveToRow(2)));
    ASSERT_TRUE(ok(b.setFieldValue("Name", Value("Ada"))));  // the key of the first record
    auto filtered = b.setFilter({Value("Ada")});
    ASSERT_FALSE(filtered);
    EXPECT_TRUE(filtered.keyViolation()) << filtered.reason();
    EXPECT_TRUE(b.dirty());
    EXPECT_EQ("Ada", plainText(*b.fieldValue("Name")));
    EXPECT_TRUE(b.cursor().filter().empty());
    EXPECT_EQ((std::vector<std::string>{"Ada=1", "Bob=2"}), stored());
}

// A view of a table whose record pages are damaged: its rows and a search
// in it give the reason, not an empty view or "no record matches".
TEST(TableViewRows, ATableThatCannotBeReadGivesItsReason) {
    TempDir dir;
    const fs::path f = dir.path / "t.db";
    ASSERT_TRUE(ok(data::Table::create(f, {{"Name", {'A', 200}}})));
    {
        auto c = data::Cursor::open(f);
        ASSERT_TRUE(ok(c));
        // 200 texts of 150 characters make 30,000 bytes, more than seven pages of 4096, so there
        // are record pages beyond the two that are spared. The cursor is gone at the end of the
        // block, before the file is overwritten.
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(ok(c->insertRecord({Value(std::string(150, char('a' + i % 26)))})));
    }
    {
        // The structure's pages stay whole; the record pages after them are overwritten.
        std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(fs::file_size(f));
        for (std::streamoff at = 4096 * 2; at < size; at += 3) {
            io.seekp(at);
            io.put(static_cast<char>(0xA5));
        }
    }
    // Opening succeeds because it needs only the structure. The damage comes to light when records
    // are read, with SQLite's own word "malformed" in the reason.
    auto table = data::openTable(f);
    ASSERT_TRUE(ok(table));
    Binding b("t", f, std::move(table).value());
    auto rows = b.rows(1, 10);
    ASSERT_FALSE(rows);
    EXPECT_NE(rows.reason().find("malformed"), std::string::npos) << rows.reason();
    auto found = b.findRecNo("Name", Value("b"));  // a search reads the same pages
    ASSERT_FALSE(found);
    EXPECT_NE(found.reason().find("malformed"), std::string::npos) << found.reason();
}

}  // namespace
