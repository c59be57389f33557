/*
 * Checks how table files are made, opened, keyed, emptied and refused, each test in a temporary
 * directory of its own. A Table handle works on the structure and on the file as a whole, while a
 * Cursor reads, finds, inserts and deletes records in the same file. Several tests keep handles of
 * both kinds open at once, because what one writes must be seen by the others. Others go around
 * the handles, overwriting bytes or running SQL on a separate connection, and then look at what
 * the handles report and at what is left on the disk.
 */
#include "host/data/table.h"

#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "host/data/connection.h"
#include "host/data/cursor.h"
#include "host/data/filesystem.h"
#include "host/data/host_names.h"
#include "host/data/tcursor.h"
#include "tests/support/other_program.h"
#include "tests/support/result_check.h"

namespace host::data {
namespace {

namespace fs = std::filesystem;

// Reads one column as text, with records counted from 1 and fields from 0. A failed read gives an
// empty list, so it shows up as a mismatch wherever records are expected.
std::vector<std::string> names(const Cursor& c, int field = 0) {
    std::vector<std::string> out;
    for (const auto& r : c.records(1, 1000).valueOr({})) out.push_back(plainText(r[field]));
    return out;
}

const std::vector<FieldDef> kConfig = {{"Category", {'A', 1}}, {"Value", {'A', 40}}};

TEST(Table, CreateStoresTheStructureAndReopens) {
    TempDir dir;
    const fs::path file = dir.path / "fconfig.db";
    ASSERT_TRUE(ok(Table::create(file, kConfig)));
    auto t = Table::open(file);
    ASSERT_TRUE(ok(t));
    ASSERT_EQ(t->structure().fields.size(), 2u);
    EXPECT_EQ(t->structure().fields[1].name, "Value");
    EXPECT_EQ(t->structure().fields[1].type.text(), "A40");
    EXPECT_FALSE(t->structure().keyed());
    // The key's names are matched without regard to case but kept as the fields spell them:
    // "category" is read back below as "Category". The fresh handle proves that this came from the
    // file.
    ASSERT_TRUE(ok(t->index({"category", "VALUE"})));
    auto again = Table::open(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->structure().key, (std::vector<std::string>{"Category", "Value"}));
    auto c = Cursor::open(file);
    ASSERT_TRUE(c->insertRecord({Value("H"), Value("100")}));

    // Creating it again replaces the table, records and key included.
    auto replaced = Table::create(file, {{"Name", {'A', 80}}});
    ASSERT_TRUE(ok(replaced));
    EXPECT_EQ(replaced->nRecords(), 0);
    EXPECT_FALSE(Table::open(file)->structure().keyed());
}

TEST(Table, BadStructuresAreRefused) {
    TempDir dir;
    // No fields at all, a field without a name, and two names that differ only in case, which a
    // lookup that ignores case could not tell apart.
    const std::vector<std::vector<FieldDef>> bad = {
        {},
        {{"", {'A', 10}}},
        {{"Name", {'A', 10}}, {"NAME", {'N', 0}}},
    };
    for (const auto& fields : bad) {
        auto made = Table::create(dir.path / "t.db", fields);
        ASSERT_FALSE(made);
        EXPECT_FALSE(made.reason().empty());
        EXPECT_FALSE(fs::exists(dir.path / "t.db"));
    }
    // A missing folder is not made along the way; the creation fails instead.
    EXPECT_FALSE(Table::create(dir.path / "no" / "t.db", kConfig));
    auto t = Table::create(dir.path / "t.db", kConfig);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->index({"Nope"}));
    // Both names mean the same field, and a key may hold a field only once.
    EXPECT_FALSE(t->index({"Value", "value"}));
}

TEST(Table, AlphaKeysFoldCaseFirstAndKeepNamesThatDifferOnlyInCase) {
    TempDir dir;
    const fs::path file = dir.path / "fselect.db";
    auto t = Table::create(file, {{"Name", {'A', 20}}});
    ASSERT_TRUE(ok(t && t->index({"Name"})));
    auto c = Cursor::open(file);
    ASSERT_TRUE(c);
    for (const char* n : {"beta", "alpha", "Zeta", "ALPHA", "_x", "Alpha", "ärger", "Ähnlich", "a"})
        ASSERT_TRUE(c->insertRecord({Value(n)})) << n;
    // Case is folded to lower case, which "_x" shows: an underscore sorts before "a" but would
    // come after "A". Where the folded texts are equal the exact text decides, so ALPHA, Alpha and
    // alpha follow each other in byte order. Ähnlich precedes ärger because h comes before r once
    // the first letters are folded.
    EXPECT_EQ(names(*c), (std::vector<std::string>{"_x", "a", "ALPHA", "Alpha", "alpha", "beta", "Zeta", "Ähnlich",
                                                   "ärger"}));
    // "Beta" folds like "beta" but differs in exact text, so the key takes both. Only the exact
    // repeat is a violation, which makes nine records plus one.
    EXPECT_TRUE(c->insertRecord({Value("Beta")}));
    auto dup = c->insertRecord({Value("beta")});
    EXPECT_FALSE(dup);
    EXPECT_TRUE(dup.keyViolation());
    EXPECT_NE(dup.reason().find("beta"), std::string::npos);
    EXPECT_EQ(c->nRecords(), 10);
}

TEST(Table, UnkeyedTablesKeepEntryOrderAndIndexKeepsOrRefuses) {
    TempDir dir;
    const fs::path file = dir.path / "t.db";
    auto t = Table::create(file, kConfig);
    ASSERT_TRUE(t);
    auto c = Cursor::open(file);
    for (const char* v : {"c", "a", "b", "a"}) ASSERT_TRUE(c->insertRecord({Value("P"), Value(v)}));
    EXPECT_EQ(names(*c, 1), (std::vector<std::string>{"c", "a", "b", "a"}));

    // Two ("P", "a") records: the key can't be built and nothing changes.
    auto refused = t->index({"Category", "Value"});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("key"), std::string::npos);
    EXPECT_FALSE(Table::open(file)->structure().keyed());
    EXPECT_EQ(names(*c, 1), (std::vector<std::string>{"c", "a", "b", "a"}));

    // Record 4 is the second "a" in entry order. With it gone every pair is unique and the same
    // index call succeeds.
    ASSERT_TRUE(c->moveToRecNo(4) && c->deleteRecord());
    ASSERT_TRUE(ok(t->index({"Category", "Value"})));
    auto keyed = Cursor::open(file);
    EXPECT_EQ(names(*keyed, 1), (std::vector<std::string>{"a", "b", "c"}));

    // Unkeying keeps the key order as the entry order.
    ASSERT_TRUE(ok(t->index({})));
    auto plain = Cursor::open(file);
    EXPECT_EQ(names(*plain, 1), (std::vector<std::string>{"a", "b", "c"}));
    // The same pair is accepted a second time, which shows that the key is really gone and not
    // merely missing from the structure.
    EXPECT_TRUE(plain->insertRecord({Value("P"), Value("a")}));
}

TEST(Table, EmptyKeepsStructureAndKey) {
    TempDir dir;
    const fs::path file = dir.path / "t.db";
    auto t = Table::create(file, kConfig);
    ASSERT_TRUE(t->index({"Category", "Value"}));
    auto c = Cursor::open(file);
    ASSERT_TRUE(ok(c->insertRecord({Value("H"), Value("100")})));
    ASSERT_TRUE(ok(c->insertRecord({Value("P"), Value(":db:")})));
    EXPECT_EQ(t->nRecords(), 2);
    ASSERT_TRUE(ok(t->empty()));
    EXPECT_EQ(t->nRecords(), 0);
    // This cursor was opened before the emptying and did not do it itself, yet it must not go on
    // with its old count or record.
    EXPECT_EQ(c->nRecords(), 0);
    EXPECT_FALSE(c->hasRecord());
    auto again = Table::open(file);
    EXPECT_EQ(again->structure().key.size(), 2u);
    EXPECT_EQ(again->structure().fields.size(), 2u);
}

// An emptying frees the pages without overwriting them; what the connection
// does with the records it deletes later is as it was before.
TEST(Table, AnEmptyingLeavesTheSecureDeletionOfTheConnectionAsItWas) {
    TempDir dir;
    const fs::path file = dir.path / "t.db";
    auto t = Table::create(file, kConfig);
    ASSERT_TRUE(ok(t));
    auto setting = [&] {
        Stmt q = t->connection().prepare("PRAGMA secure_delete").value();
        return q.step().value() ? q.integer(0) : -1;
    };
    // SQLite reports these modes as 0, 1 and 2. Putting back a mere on or off would pass the first
    // two and lose FAST.
    for (const char* mode : {"OFF", "ON", "FAST"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(ok(t->connection().exec(std::string("PRAGMA secure_delete = ") + mode)));
        const auto before = setting();
        auto c = Cursor::open(file);
        // Each pass needs a record of its own, since the emptying of the pass before left none to
        // delete.
        ASSERT_TRUE(ok(c->insertRecord({Value("H"), Value("100")})));
        ASSERT_TRUE(ok(t->empty()));
        EXPECT_EQ(setting(), before);
        EXPECT_EQ(recordsOnDisk(file), 0);
    }
}

// An emptying is on the file when empty() returns, and every handle, one
// that read the records before included, sees the table empty.
TEST(Table, AnEmptyingIsOnTheFileAndEveryHandleSeesIt) {
    TempDir dir;
    const fs::path file = dir.path / "t.db";
    ASSERT_TRUE(ok(Table::create(file, kConfig)));
    auto c = Cursor::open(file);
    ASSERT_TRUE(ok(c->insertRecord({Value("H"), Value("100")})));
    ASSERT_TRUE(ok(c->insertRecord({Value("P"), Value(":db:")})));
    // Puts the cursor on a record before another handle empties the table, so that it holds
    // something which can go stale. The same call has to fail afterwards.
    ASSERT_TRUE(c->home());
    auto t = Table::open(file);
    ASSERT_TRUE(ok(t));
    ASSERT_TRUE(ok(t->empty()));
    EXPECT_EQ(recordsOnDisk(file), 0);
    EXPECT_EQ(c->nRecords(), 0);
    EXPECT_FALSE(c->home());
    auto other = Cursor::open(file);
    ASSERT_TRUE(ok(other));
    EXPECT_FALSE(other->hasRecord());
}

TEST(Table, AlphaValuesStopAtTheFieldWidth) {
    TempDir dir;
    const fs::path file = dir.path / "t.db";
    ASSERT_TRUE(Table::create(file, kConfig));
    auto c = Cursor::open(file);
    // Exactly 40 characters fit and 41 do not. The refusal names the width and is not a key
    // violation, so a caller can tell the two failures apart.
    EXPECT_TRUE(c->insertRecord({Value("P"), Value(std::string(40, 'x'))}));
    auto r = c->insertRecord({Value("P"), Value(std::string(41, 'x'))});
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.keyViolation());
    EXPECT_NE(r.reason().find("40"), std::string::npos);
    EXPECT_FALSE(c->insertRecord({Value("PP"), Value("x")}));
    EXPECT_EQ(c->nRecords(), 1);
}

TEST(Table, FilesThatAreNotTablesFailToOpenAndStayAsTheyWere) {
    TempDir dir;
    const fs::path plainDb = dir.path / "plain.db";
    {
        // A sound SQLite database with a table called records, but not made by Table::create. The
        // table's name alone must not be enough for it to open.
        sqlite3* db = nullptr;
        sqlite3_open(plainDb.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE records(c0 TEXT); INSERT INTO records VALUES('x')", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const fs::path garbage = dir.path / "garbage.db", empty = dir.path / "empty.db", text = dir.path / "text.db";
    std::string noise(8192, '\0');
    // The formula gives the same bytes on every run, so a failure can be repeated.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    writeBytes(garbage, noise);
    writeBytes(empty, "");
    // It starts like the header of an SQLite file, but there a zero byte follows the 3 and here a
    // space does.
    writeBytes(text, "SQLite format 3 is what this line says, but it is only text.\n");

    for (const fs::path& file : {plainDb, garbage, empty, text}) {
        // The bytes are compared again after the attempts to open and to create, since a refused
        // file may belong to something else and must not be written to.
        const std::string before = readBytes(file);
        auto opened = Table::open(file);
        ASSERT_FALSE(opened) << file;
        EXPECT_NE(opened.reason().find("not a table"), std::string::npos) << opened.reason();
        EXPECT_FALSE(Cursor::open(file)) << file;
        if (file != empty) {  // 0 bytes: a creation cut short, made anew (below)
            EXPECT_FALSE(Table::create(file, kConfig)) << file;
        }
        TCursor tc;
        EXPECT_FALSE(tc.open(file));
        EXPECT_EQ(readBytes(file), before) << file;
        EXPECT_FALSE(fs::exists(file.string() + "-journal"));
    }

    const fs::path missing = dir.path / "missing.db";
    EXPECT_FALSE(Table::open(missing));
    EXPECT_FALSE(Cursor::open(missing));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(Table::open(dir.path));
}

TEST(Table, ACreationCutShortIsMadeAnewAndANewTableAppearsWhole) {
    TempDir dir;
    const fs::path file = dir.path / "fconfig.db";
    // What a kill left: the file of 0 bytes, a journal beside it, and the
    // temporary file of a creation that never reached its rename.
    writeBytes(file, "");
    writeBytes(file.string() + "-journal", std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + std::string(504, '\x01'));
    writeBytes(file.string() + ".creating", "half a table");
    writeBytes(dir.path / ".fconfig.db~zorbel-99999-1", "half a table");
    {
        auto t = Table::create(file, kConfig);
        ASSERT_TRUE(ok(t));
        EXPECT_EQ(t->structure().fields.size(), 2u);
        // SQLite may take a journal beside a database for an interrupted write and roll it back
        // into the file, so an old one must not outlive the creation.
        EXPECT_FALSE(fs::exists(file.string() + "-journal"));
        EXPECT_FALSE(fs::exists(file.string() + ".creating"));
        EXPECT_FALSE(fs::exists(dir.path / ".fconfig.db~zorbel-99999-1"));
    }
    auto c = Cursor::open(file);
    ASSERT_TRUE(ok(c));
    EXPECT_TRUE(c->insertRecord({Value("P"), Value("Form (:form:)")}));

    // The listing makes a table of 0 bytes anew too, and lists into it.
    const fs::path select = dir.path / "fselect.db";
    writeBytes(select, "");
    writeBytes(dir.path / "bla.bla", "x");
    Aliases aliases;
    aliases.setBase(dir.path);
    // The names are resolved against the base set above, so the listing "fselect" lands in the
    // file of 0 bytes prepared here.
    auto listing = enumFileList(HostNames(aliases), "*.bla", "fselect");
    ASSERT_TRUE(listing) << listing.reason();
    auto listed = Cursor::open(select);
    ASSERT_TRUE(ok(listed));
    EXPECT_EQ(names(*listed), std::vector<std::string>{"bla.bla"});

    // A creation that fails leaves nothing behind: no file, no temporary one.
    const fs::path bad = dir.path / "nofolder" / "x.db";
    EXPECT_FALSE(Table::create(bad, kConfig));
    EXPECT_FALSE(fs::exists(bad));
    // The scan also covers the successful creations above, whose temporary files must be gone as
    // well.
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().string().find("~zorbel-"), std::string::npos) << e.path();
}

TEST(Table, ADamagedTableSaysSoAndAFailedWriteChangesNothing) {
    TempDir dir;
    const fs::path file = dir.path / "t.db";
    ASSERT_TRUE(Table::create(file, {{"Name", {'A', 200}}}));
    {
        auto c = Cursor::open(file);
        // Two hundred values of 150 characters come to about 30,000 bytes, enough to fill several
        // pages beyond the structure's. The table has no key, so the repeated values are accepted.
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(c->insertRecord({Value(std::string(150, char('a' + i % 26)))}));
    }
    // The structure's pages stay whole; the record pages after them are overwritten.
    std::string bytes = readBytes(file);
    for (std::size_t i = 4096 * 2; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(0xA5);
    writeBytes(file, bytes);

    auto c = Cursor::open(file);
    // Opening succeeds because it needs only the structure. The damage is met when records are
    // read, and must then be reported instead of giving a shorter list.
    ASSERT_TRUE(ok(c));
    auto rows = c->records(1, 1000);
    ASSERT_FALSE(rows);
    EXPECT_NE(rows.reason().find("malformed"), std::string::npos) << rows.reason();
    auto r = c->insertRecord({Value("new")});
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.reason().empty());
    // The failed insert must leave the file byte for byte as it was, with no page half written.
    EXPECT_EQ(readBytes(file), bytes);
}

TEST(Table, ChangeStampMovesWithEveryWriteOfAnyHandle) {
    TempDir dir;
    const fs::path file = dir.path / "t.db";
    auto t = Table::create(file, kConfig);
    auto a = Cursor::open(file);
    // The same file under another spelling of its path. The stamp belongs to the file, so writes
    // through either spelling must move one and the same stamp.
    auto b = Cursor::open(dir.path / "." / "t.db");
    ASSERT_TRUE(a && b);
    unsigned long s0 = changeStamp(file);
    ASSERT_TRUE(ok(a->insertRecord({Value("P"), Value("x")})));
    unsigned long s1 = changeStamp(dir.path / "." / "t.db");
    EXPECT_GT(s1, s0);
    // Moves to the record that the other cursor inserted, so that deleteRecord has one to remove.
    b->home();
    ASSERT_TRUE(ok(b->deleteRecord()));
    EXPECT_GT(changeStamp(file), s1);
    unsigned long s2 = changeStamp(file);
    ASSERT_TRUE(ok(t->empty()));
    EXPECT_EQ(changeStamp(file), s2);  // the table was empty: nothing was written
    ASSERT_TRUE(ok(a->insertRecord({Value("P"), Value("y")})));
    unsigned long s3 = changeStamp(file);
    ASSERT_TRUE(ok(t->empty()));
    EXPECT_GT(changeStamp(file), s3);
    EXPECT_TRUE(a->records(1, 10));
    // The emptying moved the stamp by exactly one, and the read after it by nothing.
    EXPECT_EQ(changeStamp(file), s3 + 1);  // reading changes nothing
}

// Another program's writes (here SQLite on a connection of its own, which
// moves no change stamp of this process) are seen by a view's next page, its
// count and a search, not only when a post runs into them; another handle
// of this program sees them too.
TEST(Table, AnotherProgramsWritesAreSeenAtTheNextPageAndSearch) {
    TempDir dir;
    const fs::path file = dir.path / "t.db";
    ASSERT_TRUE(ok(Table::create(file, kConfig)));
    auto c = Cursor::open(file);
    auto other = Cursor::open(file);
    ASSERT_TRUE(c && other);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(ok(c->insertRecord({Value("A"), Value("v" + std::to_string(i))})));
    auto page = [](const Cursor& on, long from, long count) {
        std::vector<std::string> out;
        for (const auto& r : on.records(from, count).valueOr({})) out.push_back(plainText(r[1]));
        return out;
    };
    // Both cursors read a page and one takes the count before the other program writes, so that
    // each has an old answer it could wrongly repeat.
    ASSERT_EQ(page(*c, 1, 3), (std::vector<std::string>{"v0", "v1", "v2"}));
    ASSERT_EQ(page(*other, 298, 3), (std::vector<std::string>{"v297", "v298", "v299"}));
    ASSERT_EQ(c->nRecords(), 300);
    const unsigned long before = changeStamp(file);

    // One record is deleted and two are added, so 300 become 301. The new ones take the highest
    // seq and come last in entry order. With v0 gone, each later record moves up by one: number
    // 298 was v297 and is now v298.
    runSql(file,
           "UPDATE records SET c1 = 'changed' WHERE c1 = 'v1'; DELETE FROM records WHERE c1 = 'v0';"
           "INSERT INTO records(c0, c1, seq) VALUES('B', 'new', (SELECT max(seq) + 1 FROM records));"
           "INSERT INTO records(c0, c1, seq) VALUES('B', 'newer', (SELECT max(seq) + 1 FROM records))");
    EXPECT_EQ(page(*c, 1, 3), (std::vector<std::string>{"changed", "v2", "v3"}));  // the same page again
    EXPECT_EQ(c->nRecords(), 301);
    EXPECT_EQ(page(*other, 298, 3), (std::vector<std::string>{"v298", "v299", "new"}));
    auto found = c->locate("Value", Value("newer"));
    EXPECT_TRUE(found && *found);
    EXPECT_EQ(c->recNo(), 301);
    // Two handles and several reads met the change, yet the stamp moved by one and not once for
    // each of them.
    EXPECT_EQ(changeStamp(file), before + 1);  // told once, to every handle
}

// A date as another program may store it: a day its month lacks is no
// date and reads blank, as other bad dates do; leap days are dates.
TEST(Table, AStoredDayItsMonthLacksReadsBlank) {
    TempDir dir;
    const fs::path file = dir.path / "d.db";
    ASSERT_TRUE(ok(Table::create(file, {{"Day", {'D', 0}}})));
    // A date is stored as a whole number of year, month and day, so 20260430 is 30 April 2026. The
    // seq values fix the order in which the days are read back.
    runSql(file, "INSERT INTO records(c0, seq) VALUES(20260430, 1), (20260431, 2), (20240229, 3), (20230229, 4),"
                 " (20261232, 5)");
    auto c = Cursor::open(file);
    ASSERT_TRUE(c);
    auto rows = c->records(1, 10);
    ASSERT_TRUE(rows);
    std::vector<Value> days;
    for (const auto& r : *rows) days.push_back(r[0]);
    // A bad date blanks its field only: all five records are still listed and the read does not
    // fail.
    EXPECT_EQ(days, (std::vector<Value>{Value(Date{2026, 4, 30}), Value(), Value(Date{2024, 2, 29}), Value(), Value()}));
}

}  // namespace
}  // namespace host::data
