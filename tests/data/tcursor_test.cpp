/*
 * Drives TCursor through finding, inserting, changing, deleting and scanning records in table
 * files that each test makes in its own temporary folder. Writes follow one order: open, edit,
 * insertAfterRecord or a move to a record, setField, then endEdit to post. A set value stays
 * pending in the cursor until that post, so the tests read the cursor through text() and the
 * stored file through column(), and compare the two. Refused calls are checked as closely as
 * successful ones, since a refusal must leave the cursor and its pending record usable.
 */
#include <gtest/gtest.h>

#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"
#include <stdlib.h>

#include "host/data/cursor.h"
#include "host/data/tcursor.h"
#include "tests/support/result_check.h"

namespace host::data {
namespace {

namespace fs = std::filesystem;


// The tests that key this table use both fields, so its records sort by Category and then by Value
// as text, and only the pair has to be unique.
const std::vector<FieldDef> kConfig = {{"Category", {'A', 1}}, {"Value", {'A', 40}}};
const std::vector<FieldDef> kHistory = {{"Name", {'A', 80}}};

// Reads through a Cursor of its own, so it sees what has reached the file and not what another
// cursor still holds pending. A failed read gives an empty list, and records past the first 1000
// are not read.
std::vector<std::string> column(const fs::path& file, int field) {
    auto c = Cursor::open(file);
    std::vector<std::string> out;
    for (const auto& r : c->records(1, 1000).valueOr({})) out.push_back(plainText(r[field]));
    return out;
}

// The marker for a missing field keeps it apart from a blank one, which gives an empty string.
std::string text(const TCursor& tc, const char* field) {
    auto v = tc.field(field);
    return v ? plainText(*v) : "<no field>";
}

// The options dialog's opening: find the first "H" record, or add one with 100.
std::string historyLengthOnOpen(const fs::path& file) {
    TCursor tc;
    std::string why;
    if (!tc.open(file)) return "<" + why + ">";
    std::string found;
    // The callback returns true to go on and false to stop, so the first "H" record in the table's
    // order wins.
    tc.scan([&](TCursor& c) {
        if (text(c, "Category") != "H") return true;
        found = text(c, "Value");
        return false;
    });
    // A length that was found is returned before edit(), so this path writes nothing. An "H"
    // record with a blank Value counts as not found.
    if (!found.empty()) return found;
    EXPECT_TRUE(tc.edit());
    tc.end().discard();  // an empty table adds its record as the first
    EXPECT_TRUE(tc.insertAfterRecord());
    // A number put into an alphanumeric field is stored as its text, which is why the column later
    // reads "100".
    EXPECT_TRUE(ok(tc.setField("Value", Value(SmallInt(100)))));
    EXPECT_TRUE(ok(tc.setField("Category", Value("H"))));
    EXPECT_TRUE(tc.endEdit());
    EXPECT_TRUE(ok(tc.close()));
    return "100 (new)";
}

TEST(TCursor, TheOptionsDialogFindsOrStoresTheHistoryLength) {
    TempDir dir;
    auto fresh = makeTable(dir.path / "fresh.db", kConfig, {"Category", "Value"});
    EXPECT_EQ(historyLengthOnOpen(fresh), "100 (new)");
    EXPECT_EQ(column(fresh, 1), (std::vector<std::string>{"100"}));
    // The second opening must find the record the first one stored and not add another, hence no
    // "(new)".
    EXPECT_EQ(historyLengthOnOpen(fresh), "100");

    auto two = makeTable(dir.path / "two.db", kConfig, {"Category", "Value"},
                         {{Value("P"), Value(":db:")}, {Value("H"), Value("50")}, {Value("H"), Value("100")}});
    EXPECT_EQ(historyLengthOnOpen(two), "100");  // as text 100 sorts before 50

    // Without a key the place of the new record comes from the cursor alone: end() and then
    // insertAfterRecord() put "H" behind "P".
    auto unkeyed = makeTable(dir.path / "unkeyed.db", kConfig, {}, {{Value("P"), Value(":db:")}});
    EXPECT_EQ(historyLengthOnOpen(unkeyed), "100 (new)");
    EXPECT_EQ(column(unkeyed, 0), (std::vector<std::string>{"P", "H"}));
}

TEST(TCursor, TrimsTheHistoryFromTheFront) {
    TempDir dir;
    auto file = makeTable(dir.path / "fhistory.db", kHistory, {},
                          {{Value("one")}, {Value("two")}, {Value("three")}, {Value("four")}});
    TCursor tc;
    ASSERT_TRUE(ok(tc.open(file)));
    ASSERT_TRUE(tc.edit());
    // Going home on each turn makes the oldest record the current one whatever the last delete
    // left current. From four records, "one" and then "two" go, and the loop ends at two.
    while (tc.nRecords() > 2) {
        ASSERT_TRUE(tc.home());
        ASSERT_TRUE(tc.deleteRecord());
    }
    ASSERT_TRUE(tc.endEdit());
    EXPECT_EQ(column(file, 0), (std::vector<std::string>{"three", "four"}));
}

TEST(TCursor, InsertAfterRecordPlacesTheNewRecordAfterTheCurrentOne) {
    TempDir dir;
    struct Case {
        std::vector<std::string> records;
        long at;  // 0: stay where open left the cursor
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, 0, {"new"}},
        {{"a"}, 1, {"a", "new"}},
        {{"a", "b", "c"}, 2, {"a", "b", "new", "c"}},
        {{"a", "b", "c"}, 3, {"a", "b", "c", "new"}},
    };
    // Numbers the files, so that each case gets a table of its own in the shared folder.
    int n = 0;
    for (const auto& tc : cases) {
        std::vector<Record> recs;
        for (const auto& r : tc.records) recs.push_back({Value(r)});
        auto file = makeTable(dir.path / ("t" + std::to_string(n++) + ".db"), kHistory, {}, recs);
        TCursor c;
        ASSERT_TRUE(c.open(file));
        if (tc.at) {
            ASSERT_TRUE(c.moveToRecNo(tc.at));
        }
        EXPECT_FALSE(c.insertAfterRecord());  // edit mode only
        ASSERT_TRUE(c.edit());
        ASSERT_TRUE(c.insertAfterRecord());
        // The new record is current at once, one place further on: inserted after record 2 it is
        // number 3, and in an empty table it is number 1.
        EXPECT_EQ(c.recNo(), tc.at + 1);
        EXPECT_EQ(text(c, "Name"), "");
        ASSERT_TRUE(ok(c.setField("Name", Value("new"))));
        EXPECT_EQ(column(file, 0), tc.records);  // nothing written before the post
        ASSERT_TRUE(c.endEdit());
        EXPECT_EQ(column(file, 0), tc.expected);
        EXPECT_EQ(c.recNo(), tc.at + 1);
    }
}

TEST(TCursor, FieldsAreReadAnywhereAndWrittenInEditModeOnly) {
    TempDir dir;
    // A table of another structure: it has Name but no Value.
    auto file = makeTable(dir.path / "other.db", {{"Name", {'A', 5}}, {"Count", {'S', 0}}}, {},
                          {{Value("abc"), Value(SmallInt(1))}});
    TCursor tc;
    std::string why;
    ASSERT_TRUE(tc.open(file));
    // Field names are found whatever their letter case.
    EXPECT_EQ(text(tc, "name"), "abc");
    EXPECT_FALSE(tc.field("Value").has_value());
    why = host::reasonOf(tc.setField("Name", Value("x")));
    EXPECT_NE(why.find("edit"), std::string::npos);
    ASSERT_TRUE(tc.edit());
    why = host::reasonOf(tc.setField("Value", Value("x")));
    EXPECT_NE(why.find("Value"), std::string::npos);
    // Six characters do not fit a field of five: the value is refused, not cut. Text that is no
    // number is refused for Count in the same way, while "7" below is converted.
    EXPECT_FALSE(tc.setField("Name", Value("abcdef")));
    EXPECT_FALSE(tc.setField("Count", Value("many")));
    EXPECT_FALSE(tc.locate("Value", Value("x")));
    EXPECT_FALSE(tc.locatePattern("Value", "x.."));
    ASSERT_TRUE(ok(tc.setField("Count", Value("7"))));
    // The cursor shows its own pending value while the file still holds 1 until endEdit posts it.
    // The refused calls before have not ended the edit.
    EXPECT_EQ(text(tc, "Count"), "7");
    EXPECT_EQ(column(file, 1), (std::vector<std::string>{"1"}));
    ASSERT_TRUE(tc.endEdit());
    EXPECT_EQ(column(file, 1), (std::vector<std::string>{"7"}));
}

// Names are remembered with their index for the scan that asks for them
// again; a cursor opened anew on a table of another structure, or moved
// into another cursor, finds them in that structure.
TEST(TCursor, FieldNamesFollowTheTableTheCursorIsOn) {
    TempDir dir;
    auto first = makeTable(dir.path / "first.db", {{"Name", {'A', 5}}, {"Count", {'S', 0}}}, {},
                           {{Value("abc"), Value(SmallInt(1))}});
    // Name and Count have other positions here than in the first table. An index kept from there
    // would read Count for Name, as Name was at 0 and is now at 2.
    auto second = makeTable(dir.path / "second.db", {{"Count", {'S', 0}}, {"Extra", {'A', 5}}, {"Name", {'A', 5}}}, {},
                            {{Value(SmallInt(2)), Value("x"), Value("def")}});
    TCursor tc;
    ASSERT_TRUE(tc.open(first));
    EXPECT_EQ(text(tc, "Name"), "abc");
    EXPECT_EQ(text(tc, "COUNT"), "1");
    // Asking for a missing name matters too: a remembered miss would hide Extra once the second
    // table is open.
    EXPECT_EQ(text(tc, "Extra"), "<no field>");
    ASSERT_TRUE(tc.open(second));
    EXPECT_EQ(text(tc, "Name"), "def");
    EXPECT_EQ(text(tc, "COUNT"), "2");
    EXPECT_EQ(text(tc, "Extra"), "x");
    TCursor other;
    ASSERT_TRUE(other.open(first));
    EXPECT_EQ(text(other, "Name"), "abc");
    tc = std::move(other);
    EXPECT_EQ(text(tc, "Name"), "abc");
    EXPECT_EQ(text(tc, "Extra"), "<no field>");
}

TEST(TCursor, AFailedPostKeepsTheEditAndSaysWhy) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kConfig, {"Category", "Value"}, {{Value("P"), Value("x")}});
    TCursor tc;
    ASSERT_TRUE(tc.open(file));
    ASSERT_TRUE(tc.edit());
    // Only the pair of both fields repeats the stored record ("P", "x"), so each setField succeeds
    // and the violation shows at the post.
    ASSERT_TRUE(tc.insertAfterRecord());
    ASSERT_TRUE(tc.setField("Category", Value("P")));
    ASSERT_TRUE(tc.setField("Value", Value("x")));
    auto r = tc.endEdit();
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.keyViolation());
    EXPECT_TRUE(tc.inEdit());
    auto moved = tc.home();  // a move posts first, and the post still fails
    EXPECT_FALSE(moved);
    EXPECT_TRUE(moved.keyViolation());
    // The pending record is still the same one. A new Value makes its key unique, and the post
    // then goes through without a second insert.
    ASSERT_TRUE(tc.setField("Value", Value("y")));
    EXPECT_TRUE(tc.endEdit());
    EXPECT_EQ(column(file, 1), (std::vector<std::string>{"x", "y"}));
}

TEST(TCursor, ScanVisitsEveryRecordAndMayDeleteOnTheWay) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kHistory, {},
                          {{Value("a")}, {Value("x")}, {Value("x")}, {Value("b")}, {Value("x")}});
    TCursor tc;
    ASSERT_TRUE(tc.open(file));
    ASSERT_TRUE(tc.edit());
    std::vector<std::string> seen;
    tc.scan([&](TCursor& c) {
        seen.push_back(text(c, "Name"));
        if (seen.back() == "x") {
            // Deleting brings the next record into the current place. The two neighbouring "x"
            // records show that the scan does not step past it: the second would be missing from
            // the list of those seen.
            EXPECT_TRUE(c.deleteRecord());
        }
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "x", "x", "b", "x"}));
    EXPECT_EQ(column(file, 0), (std::vector<std::string>{"a", "b"}));
    int visits = 0;
    // The first visit makes the count 1, and 1 < 1 is false, so the scan stops there although two
    // records are left.
    tc.scan([&](TCursor&) { return ++visits < 1; });
    EXPECT_EQ(visits, 1);
}

TEST(TCursor, AttachTakesTheTableFilterAndRecord) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kConfig, {"Category", "Value"},
                          {{Value("H"), Value("100")}, {Value("P"), Value("a")}, {Value("P"), Value("b")}});
    auto opened = openTable(file);
    ASSERT_TRUE(opened) << opened.reason();
    auto& frame = *opened;
    // The filter on the first key field hides the "H" record, so the counts and record numbers
    // below are those of the two "P" records: "b" is number 2 of 2.
    ASSERT_TRUE(frame->setFilter({Value("P")}));
    ASSERT_TRUE(frame->next());
    TCursor tc;
    ASSERT_TRUE(ok(tc.attach(*frame)));
    EXPECT_EQ(text(tc, "Value"), "b");
    EXPECT_EQ(tc.nRecords(), 2);
    EXPECT_EQ(tc.recNo(), 2);
    // The pattern ignores letter case and finds a record before the current one, so the search is
    // not limited to what follows.
    ASSERT_TRUE(tc.locatePattern("Value", "A.."));
    EXPECT_EQ(tc.recNo(), 1);
    ASSERT_TRUE(frame->moveTo(tc.cursor()));
    EXPECT_EQ(plainText(frame->record()->at(1)), "a");
}

TEST(TCursor, ClosingPostsThePendingRecord) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kHistory, {});
    {
        // The inner block ends without endEdit or close, so the cursor's destruction has to post
        // the record.
        TCursor tc;
        ASSERT_TRUE(tc.open(file));
        ASSERT_TRUE(tc.edit() && tc.insertAfterRecord());
        ASSERT_TRUE(tc.setField("Name", Value("kept")));
    }
    EXPECT_EQ(column(file, 0), (std::vector<std::string>{"kept"}));
    // A failed open leaves the cursor closed. Calls on it then fail or give nothing: no move, a
    // count of 0 and no field.
    TCursor closed;
    EXPECT_FALSE(closed.open(dir.path / "missing.db"));
    EXPECT_FALSE(closed.isOpen());
    EXPECT_FALSE(closed.home());
    EXPECT_EQ(closed.nRecords(), 0);
    EXPECT_FALSE(closed.field("Name").has_value());
}

}  // namespace
}  // namespace host::data
