/*
 * Checks what a cursor shows and where it stands after moves, searches, filters and writes, its
 * own or those of another cursor on the same table. Each test builds its tables in a temporary
 * directory with makeTable, opens cursors on them, and compares recNo, nRecords and the field text
 * that current() reads. The order of records matters throughout: a keyed table is read in key
 * order, one without a key in entry order. Position and content are asked for again after a write,
 * since a write by one cursor may renumber or change what another stands on.
 */
#include "host/data/cursor.h"

#include <gtest/gtest.h>

#include "tests/support/result_check.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"
#include <stdlib.h>

namespace host::data {
namespace {

namespace fs = std::filesystem;


std::string current(const Cursor& c, int field = 0) {
    auto r = c.record();
    return r ? plainText((*r)[field]) : "<none>";
}

// Makes one-field records to fit kName. The order of the list is the entry order, which the tests
// on tables without a key count on.
std::vector<Record> namesOf(std::initializer_list<const char*> names) {
    std::vector<Record> out;
    for (const char* n : names) out.push_back({Value(n)});
    return out;
}

const std::vector<FieldDef> kName = {{"Name", {'A', 80}}};
const std::vector<FieldDef> kConfig = {{"Category", {'A', 1}}, {"Value", {'A', 40}}};

// The key covers both fields, so H comes before P although it is inserted second, and home() lands
// b on "100".
TEST(Cursor, TwoHandlesSeeEachOthersPostedWritesAtOnce) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kConfig, {"Category", "Value"}, {});
    auto a = Cursor::open(file);
    auto b = Cursor::open(file);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->nRecords(), 0);
    ASSERT_TRUE(a->insertRecord({Value("P"), Value("Form (:Form:)")}));
    ASSERT_TRUE(a->insertRecord({Value("H"), Value("100")}));
    EXPECT_EQ(b->nRecords(), 2);
    ASSERT_TRUE(b->home());
    EXPECT_EQ(current(*b, 1), "100");
    // b writes while a stands on the same record: nothing is locked between calls.
    ASSERT_TRUE(a->home());
    // Value is part of the key, so this write changes the key of the record a stands on. a must
    // still find it and read "50", not lose its place because the old key is gone.
    ASSERT_TRUE(b->updateRecord({Value("H"), Value("50")}));
    EXPECT_EQ(current(*a, 1), "50");
    EXPECT_EQ(a->recNo(), 1);
    ASSERT_TRUE(a->deleteRecord());
    EXPECT_EQ(b->nRecords(), 1);
    EXPECT_EQ(current(*b, 1), "Form (:Form:)");  // its record went: it is on the one now at its place
    EXPECT_EQ(b->recNo(), 1);
}

// Traces one table of a to e down to none. A record's number is its present place in the order, so
// it drops when a record before it goes.
TEST(Cursor, RecNoFollowsTheOrderAndRenumbersAfterDeletes) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kName, {}, namesOf({"a", "b", "c", "d", "e"}));
    auto c = Cursor::open(file);
    auto other = Cursor::open(file);
    ASSERT_TRUE(c->moveToRecNo(4));
    EXPECT_EQ(current(*c), "d");
    ASSERT_TRUE(other->moveToRecNo(2) && other->deleteRecord());
    // b went from in front of d, so the cursor stays on d while its number falls from 4 to 3.
    EXPECT_EQ(c->recNo(), 3);
    EXPECT_EQ(current(*c), "d");
    // Deleting leaves the cursor at the same place: d was number 3, and e, the record after it, is
    // number 3 now.
    ASSERT_TRUE(c->deleteRecord());
    EXPECT_EQ(current(*c), "e");
    EXPECT_EQ(c->recNo(), 3);
    ASSERT_TRUE(c->deleteRecord());  // the last one: back to the new last
    EXPECT_EQ(current(*c), "c");
    EXPECT_EQ(c->recNo(), 2);
    EXPECT_FALSE(c->next());
    EXPECT_EQ(c->recNo(), 2);
    EXPECT_TRUE(c->prior());
    EXPECT_EQ(current(*c), "a");
    EXPECT_FALSE(c->prior());
    // Two records are left, a and c, so 3 is past the end and 0 before the start. A refused move
    // must leave the cursor on a.
    EXPECT_FALSE(c->moveToRecNo(3));
    EXPECT_FALSE(c->moveToRecNo(0));
    EXPECT_EQ(current(*c), "a");
    // The first delete takes a and lands on c, the second takes c. With no record left recNo is 0,
    // and deleting or updating is refused, as both need a current record.
    ASSERT_TRUE(c->deleteRecord() && c->deleteRecord());
    EXPECT_FALSE(c->hasRecord());
    EXPECT_EQ(c->recNo(), 0);
    EXPECT_FALSE(c->deleteRecord());
    EXPECT_FALSE(c->updateRecord({Value("x")}));
}

TEST(Cursor, ARecordDeletedElsewhereLeavesTheCursorAtItsFormerPosition) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kName, {"Name"}, namesOf({"a", "b", "c", "d"}));
    auto c = Cursor::open(file);
    auto other = Cursor::open(file);
    ASSERT_TRUE(c->moveToRecNo(3));  // "c"
    ASSERT_TRUE(other->moveToRecNo(1) && other->deleteRecord());
    // With a gone, c is number 2 for this cursor, though the first cursor went to it as number 3.
    // What remains is b and d.
    ASSERT_TRUE(other->moveToRecNo(2) && other->deleteRecord());  // "c" itself
    EXPECT_EQ(current(*c), "d");
    EXPECT_EQ(c->recNo(), 2);  // clamped to the last
    // home() is b; deleting it lands on d, so the second delete empties the table under the first
    // cursor.
    ASSERT_TRUE(other->home() && other->deleteRecord() && other->deleteRecord());
    EXPECT_FALSE(c->hasRecord());
    EXPECT_EQ(c->nRecords(), 0);
}

TEST(Cursor, FiltersShowTheRecordsWithTheseLeadingKeyValues) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kConfig, {"Category", "Value"},
                          {{Value("P"), Value("Table (:db:)")},
                           {Value("H"), Value("100")},
                           {Value("P"), Value("Form (:Form:)")},
                           {Value("H"), Value("50")}});
    std::string why;
    auto c = Cursor::open(file);
    // Numbers and counts are those of the filtered view: the two P records are 1 and 2, in key
    // order, so "Form" comes before "Table".
    ASSERT_TRUE(ok(c->setFilter({Value("P")})));
    EXPECT_EQ(c->nRecords(), 2);
    EXPECT_EQ(c->recNo(), 1);
    EXPECT_EQ(current(*c, 1), "Form (:Form:)");
    auto rows = c->records(1, 10).valueOr({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(plainText(rows[1][1]), "Table (:db:)");
    // ":" sorts before "F", so the new record becomes number 1 of the three P records and the
    // cursor stands on it.
    ASSERT_TRUE(c->insertRecord({Value("P"), Value(":lib:")}));
    EXPECT_EQ(c->recNo(), 1);
    EXPECT_EQ(c->nRecords(), 3);
    EXPECT_FALSE(c->locate("Value", Value("100")).value());  // outside the filter

    ASSERT_TRUE(c->setFilter({Value("H"), Value("50")}));
    EXPECT_EQ(c->nRecords(), 1);
    ASSERT_TRUE(c->setFilter({Value("X")}));
    EXPECT_EQ(c->nRecords(), 0);
    EXPECT_FALSE(c->hasRecord());
    // The key has two fields, so three values cannot be leading key values, and the refusal must
    // carry a reason.
    why = host::reasonOf(c->setFilter({Value("P"), Value("x"), Value("y")}));
    EXPECT_FALSE(why.empty());
    // An empty list lifts the filter: the four records made at the start and the one inserted
    // through the filter make 5.
    ASSERT_TRUE(c->setFilter({}));
    EXPECT_EQ(c->nRecords(), 5);

    // A table without a key has no leading key values to filter on, so even one value is refused.
    auto unkeyed = Cursor::open(makeTable(dir.path / "u.db", kName, {}, namesOf({"a"})));
    EXPECT_FALSE(unkeyed->setFilter({Value("a")}));
}

TEST(Cursor, LocateComparesExactTextFromTheFirstRecord) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kName, {}, namesOf({"Alpha", "alpha", "beta", "alpha"}));
    auto c = Cursor::open(file);
    // Starts on the last record, which is itself an "alpha". Finding number 2 shows that the
    // search begins at the first record and not at the current one.
    ASSERT_TRUE(c->end());
    ASSERT_TRUE(c->locate("name", Value("alpha")).value());
    EXPECT_EQ(c->recNo(), 2);
    // The field name was matched without regard to case above, but the value is not: "ALPHA"
    // equals none of the four names. The miss leaves the cursor on 2.
    EXPECT_FALSE(c->locate("Name", Value("ALPHA")).value());
    EXPECT_EQ(c->recNo(), 2);
    EXPECT_FALSE(c->locate("Other", Value("alpha")).value());
}

// In a pattern ".." stands for any run of characters, an empty one too, and "@" for one character.
// "_" and "%" stand for themselves, although SQL's LIKE gives them a meaning: "%.." finds nothing,
// since no name begins with "%".
TEST(Cursor, LocatePatternFindsTheFirstMatchIgnoringCase) {
    TempDir dir;
    const auto names = namesOf({"zorl.ssl", "ALPHA.DB", "alpha.fsl", "Beta.rsl", "b", "_x", "Ärger.txt", "100%"});
    auto keyed = Cursor::open(makeTable(dir.path / "k.db", kName, {"Name"}, names));
    auto unkeyed = Cursor::open(makeTable(dir.path / "u.db", kName, {}, names));
    struct Case {
        const char* pattern;
        const char* keyedFinds;    // in key order
        const char* unkeyedFinds;  // in entry order
    };
    // "B.." tells the two orders apart. The key order ignores case and puts "b" before "Beta.rsl",
    // while in entry order "Beta.rsl" comes first.
    const Case cases[] = {
        {"A..", "ALPHA.DB", "ALPHA.DB"},
        {"a..", "ALPHA.DB", "ALPHA.DB"},
        {"B..", "b", "Beta.rsl"},
        {"b@@@.RSL", "Beta.rsl", "Beta.rsl"},
        {"..FSL", "alpha.fsl", "alpha.fsl"},
        {"..", "100%", "zorl.ssl"},
        {"ä..", "Ärger.txt", "Ärger.txt"},
        {"_..", "_x", "_x"},
        {"1..%", "100%", "100%"},
        {"alpha", nullptr, nullptr},  // the whole value must match
        {"Q..", nullptr, nullptr},
        {"%..", nullptr, nullptr},
    };
    for (auto* c : {&*keyed, &*unkeyed}) {
        for (const auto& tc : cases) {
            const char* want = c == &*keyed ? tc.keyedFinds : tc.unkeyedFinds;
            // Standing on record 3 tests two things: a miss must leave the cursor there, and a
            // match may lie before it, as ALPHA.DB does, being number 2 in entry order.
            ASSERT_TRUE(c->moveToRecNo(3));
            const std::string before = current(*c);
            EXPECT_EQ(c->locatePattern("Name", tc.pattern).value(), want != nullptr) << tc.pattern;
            EXPECT_EQ(current(*c), want ? want : before) << tc.pattern;
        }
        EXPECT_FALSE(c->locatePattern("Nope", "..").value());
    }
}

// Checks SQLite's query plan instead of timing a large table. SEARCH means that an index is
// sought, SCAN that rows are walked through, and TEMP B-TREE that the result is sorted separately.
TEST(Cursor, LocatePatternSeeksTheKeyIndex) {
    TempDir dir;
    auto names = makeTable(dir.path / "k.db", kName, {"Name"}, namesOf({"a", "b"}));
    auto config = makeTable(dir.path / "c.db", kConfig, {"Category", "Value"}, {});
    auto c = Cursor::open(names);
    auto f = Cursor::open(config);
    // Value is the second key field. The filter fixes Category, the first, so the index can be
    // sought by the start of Value as well.
    ASSERT_TRUE(f->setFilter({Value("P")}));
    for (const std::string& plan :
         {c->explainLocatePattern("Name", "A.."), c->explainLocatePattern("Name", "zorl@ssl"),
          f->explainLocatePattern("Value", "Form..")}) {
        EXPECT_NE(plan.find("SEARCH"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
}

TEST(Cursor, MoveToTakesAnotherCursorsRecord) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kName, {}, namesOf({"a", "b", "c"}));
    auto a = Cursor::open(file);
    auto b = Cursor::open(file);
    ASSERT_TRUE(a->moveToRecNo(3));
    ASSERT_TRUE(b->moveTo(*a));
    EXPECT_EQ(current(*b), "c");
    EXPECT_EQ(b->recNo(), 3);
    auto elsewhere = Cursor::open(makeTable(dir.path / "u.db", kName, {}, namesOf({"x"})));
    // A record of another table cannot be moved to; the call fails and the cursor stays on its own
    // "x".
    EXPECT_FALSE(elsewhere->moveTo(*a));
    EXPECT_EQ(current(*elsewhere), "x");
}

TEST(Cursor, InsertAfterTheCurrentRecordInEntryOrder) {
    TempDir dir;
    struct Case {
        std::vector<std::string> records;
        long after;  // recNo to stand on; 0: no current record
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, 0, {"new"}},
        {{"a"}, 1, {"a", "new"}},
        {{"a", "b", "c"}, 1, {"a", "new", "b", "c"}},
        {{"a", "b", "c"}, 2, {"a", "b", "new", "c"}},
        {{"a", "b", "c"}, 3, {"a", "b", "c", "new"}},
    };
    int n = 0;
    for (const auto& tc : cases) {
        std::vector<Record> recs;
        for (const auto& r : tc.records) recs.push_back({Value(r)});
        auto c = Cursor::open(makeTable(dir.path / ("t" + std::to_string(n++) + ".db"), kName, {}, recs));
        // Zero goes with the empty table, where there is no record to move to. The new record then
        // gets number 0 + 1 = 1.
        if (tc.after) {
            ASSERT_TRUE(c->moveToRecNo(tc.after));
        }
        ASSERT_TRUE(c->insertRecord({Value("new")}));
        EXPECT_EQ(current(*c), "new");
        // The new record becomes the current one, directly after the one stood on: from 2 of a, b,
        // c it gets number 3 and c moves on to 4.
        EXPECT_EQ(c->recNo(), tc.after + 1);
        std::vector<std::string> got;
        for (const auto& r : c->records(1, 10).valueOr({})) got.push_back(plainText(r[0]));
        EXPECT_EQ(got, tc.expected);
    }
}

TEST(Cursor, ManyInsertsAtOnePlaceKeepTheirOrder) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kName, {}, namesOf({"first", "last"}));
    auto c = Cursor::open(file);
    // Each goes right after "first", so the gap there is halved every time
    // until the entries are renumbered.
    for (int i = 0; i < 60; ++i) {
        // An insert leaves the cursor on the new record, so it has to go back to "first" each
        // time, or the entries would simply follow one another.
        ASSERT_TRUE(c->home());
        ASSERT_TRUE(c->insertRecord({Value(std::to_string(i))}));
    }
    auto rows = c->records(1, 100).valueOr({});
    ASSERT_EQ(rows.size(), 62u);
    EXPECT_EQ(plainText(rows[0][0]), "first");
    // Each insert pushes the earlier ones back, so entry i ends at index 60 - i: 59 right after
    // "first", 0 right before "last".
    EXPECT_EQ(plainText(rows[1][0]), "59");
    EXPECT_EQ(plainText(rows[60][0]), "0");
    EXPECT_EQ(plainText(rows[61][0]), "last");
}

TEST(Cursor, KeyedUpdatesFollowTheRecordAndRefuseDuplicates) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", kConfig, {"Category", "Value"},
                          {{Value("P"), Value("a")}, {Value("P"), Value("b")}, {Value("P"), Value("c")}});
    auto c = Cursor::open(file);
    ASSERT_TRUE(c->home());
    // "z" sorts after b and c, so the record moves from place 1 to 3 and the cursor goes with it.
    ASSERT_TRUE(c->updateRecord({Value("P"), Value("z")}));
    EXPECT_EQ(current(*c, 1), "z");
    EXPECT_EQ(c->recNo(), 3);
    // P with b exists already. The update must fail as a key violation, and the record stays "z"
    // with the cursor on it.
    auto r = c->updateRecord({Value("P"), Value("b")});
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.keyViolation());
    EXPECT_EQ(current(*c, 1), "z");
    // A blank alpha key field is a value of its own, once.
    EXPECT_TRUE(c->insertRecord({Value(), Value("b")}));
    EXPECT_TRUE(c->insertRecord({Value(), Value()}));
    EXPECT_TRUE(c->insertRecord({Value("P"), Value()}));
    // An empty string counts as blank, so this is the blank pair again and is refused. The three
    // inserts before it differ from one another in at least one key field.
    EXPECT_TRUE(c->insertRecord({Value(""), Value()}).keyViolation());
    ASSERT_TRUE(c->home());
    EXPECT_TRUE(c->record()->at(0).isBlank());
    EXPECT_TRUE(c->record()->at(1).isBlank());
}

// next() and a page on read rows ahead; what they read is served only while
// nobody wrote since, and a cursor that landed by a search reads ahead too.
TEST(Cursor, RowsReadAheadGiveWayToWritesOfEveryHandle) {
    TempDir dir;
    std::vector<Record> rows;
    for (int i = 0; i < 200; ++i) {
        std::string n = std::to_string(i);
        // Padding to three digits makes the key order that of the numbers: n002 comes before n010.
        rows.push_back({Value("n" + std::string(3 - n.size(), '0') + n), Value("x")});
    }
    auto file = makeTable(dir.path / "t.db", {{"Name", {'A', 8}}, {"Note", {'A', 8}}}, {"Name"}, rows);
    auto a = Cursor::open(file);
    auto b = Cursor::open(file);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->next());  // n001, with rows after it read ahead
    ASSERT_TRUE(b->moveToRecNo(3));
    ASSERT_TRUE(b->updateRecord({Value("n002"), Value("changed")}));
    // n001a sorts between n001, where a stands, and n002. If a served the rows it had read ahead,
    // it would step to the old n002 and miss both writes.
    ASSERT_TRUE(b->insertRecord({Value("n001a"), Value("new")}));
    ASSERT_TRUE(a->next());
    EXPECT_EQ(current(*a), "n001a");
    EXPECT_EQ(a->recNo(), 3);
    ASSERT_TRUE(a->next());
    EXPECT_EQ(current(*a, 1), "changed");
    EXPECT_EQ(a->fieldValue(1).asString(), "changed");
    // Its own delete: the next record is the one after the deleted one.
    ASSERT_TRUE(a->deleteRecord());
    EXPECT_EQ(current(*a), "n003");
    ASSERT_TRUE(a->next());
    // The order is now n000, n001, n001a, n003, n004, so n004 is number 5.
    EXPECT_EQ(current(*a), "n004");
    EXPECT_EQ(a->recNo(), 5);

    // Paging on from a found record, then stepping past the rows read.
    ASSERT_TRUE(a->locate("Name", Value("n150")).value());
    for (int i = 151; i < 200; ++i) {
        ASSERT_TRUE(a->next());
        ASSERT_EQ(current(*a), "n" + std::to_string(i)) << i;
    }
    EXPECT_FALSE(a->next());
    // One record was added and one deleted, so there are 200 again. The failed step leaves the
    // cursor on the last.
    EXPECT_EQ(a->recNo(), 200);
    ASSERT_TRUE(a->moveToRecNo(12));
    ASSERT_TRUE(a->moveToRecNo(24));
    // n001a took the place of n002 in the count, so number 36 is n035. It is changed after a has
    // paged from 12 to 24 and before a goes on to 36.
    ASSERT_TRUE(b->moveToRecNo(36));
    ASSERT_TRUE(b->updateRecord({Value("n035"), Value("paged")}));
    ASSERT_TRUE(a->moveToRecNo(36));
    EXPECT_EQ(current(*a, 1), "paged");
}

// A record one cursor found by key and numbered is handed to another cursor
// of the view that moves to that number, until somebody writes.
TEST(Cursor, ANumberFoundByKeyServesOtherCursorsUntilAWrite) {
    TempDir dir;
    std::vector<Record> rows;
    // Counting from 1000 keeps the names at four digits, so key order is number order and k1250 is
    // number 251.
    for (int i = 0; i < 300; ++i) rows.push_back({Value("k" + std::to_string(1000 + i)), Value("v")});
    auto file = makeTable(dir.path / "t.db", {{"Name", {'A', 8}}, {"Note", {'A', 8}}}, {"Name"}, rows);
    auto list = Cursor::open(file);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->recNo(), 1);  // the positions are made
    for (int round = 0; round < 2; ++round) {
        Cursor search = list->copy();
        ASSERT_TRUE(search.locatePattern("Name", "K1250..").value());
        ASSERT_EQ(search.recNo(), 251);
        ASSERT_TRUE(list->moveToRecNo(251));
        EXPECT_EQ(current(*list), "k1250");
        EXPECT_EQ(current(*list, 1), round == 0 ? "v" : "w");
        if (round == 0) {
            // Changes the record that has just been handed on. In the second round list must show
            // "w" at 251 and not the "v" it was given before.
            ASSERT_TRUE(search.updateRecord({Value("k1250"), Value("w")}));
            ASSERT_TRUE(list->home());
        }
    }
    // A write that renumbers: the next search finds the record one place on.
    Cursor other = list->copy();
    // k0999 sorts before all the others and shifts them by one: k1250 becomes 252, and number 251
    // must now give k1249, not the record found there earlier.
    ASSERT_TRUE(other.insertRecord({Value("k0999"), Value("new")}));
    Cursor search = list->copy();
    ASSERT_TRUE(search.locatePattern("Name", "K1250..").value());
    EXPECT_EQ(search.recNo(), 252);
    ASSERT_TRUE(list->moveToRecNo(251));
    EXPECT_EQ(current(*list), "k1249");
}

}  // namespace
}  // namespace host::data
