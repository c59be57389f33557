#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "host/data/connection.h"
#include "host/data/cursor.h"
#include "host/data/filesystem.h"
#include "host/data/kept_tables.h"
#include "host/data/later_sync.h"
#include "tests/support/other_program.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace host::data {
namespace {

namespace fs = std::filesystem;

// A workspace whose :form: folder holds files of every sort, and the table
// folder :util:zorl.
struct Workspace {
    TempDir tmp{"listing"};
    fs::path root = tmp.path, form, zorl;
    Aliases aliases;
    Workspace() {
        form = root / "forms";
        zorl = root / "util" / "zorl";
        fs::create_directories(form);
        fs::create_directories(zorl);
        aliases.setBase(root);
        aliases.addAlias("form", "Standard", form.string());
        aliases.addAlias("util", "Standard", (root / "util").string());
        for (const char* f : {"MAIN.FSL", "sub.fsl", "x.FXL", "README", ".hidden.fsl", "data.db", "data.dbf",
                              "db.txt", "Name with blank.fsl", "back\\slash.fsl", "bad\xff.fsl",
                              // a save's temporary file, a rollback file: never listed
                              ".data.dbf~zorbel-4242-1", ".data.db~zorbel-rollback", "db.txt~zorbel-7-3"})
            std::ofstream(form / f) << "12345";
        fs::create_directory(form / "folder.fsl");
        fs::create_symlink("MAIN.FSL", form / "link.fsl");
        fs::create_symlink("nowhere", form / "dangling.fsl");
        fs::create_directory_symlink("folder.fsl", form / "dirlink.fsl");
    }
    fs::path fselect() const { return zorl / "fselect.db"; }
    Result<> list(const std::string& mask, const std::string& table = ":util:zorl\\fselect") const {
        HostNames names(aliases);
        return enumFileList(names, mask, table);
    }
    std::vector<std::string> listed(const fs::path& table) const {
        auto c = Cursor::open(table);
        EXPECT_TRUE(ok(c));
        std::vector<std::string> out;
        if (!c) return out;
        auto idx = *c->structure().fieldIndex("Name");
        for (const auto& r : c->records(1, 1000).valueOr({})) out.push_back(plainText(r[idx]));
        return out;
    }
};

using Names = std::vector<std::string>;

// The launcher's fselect: made by a listing that matches nothing, then keyed.
void makeFselect(const Workspace& w) {
    ASSERT_TRUE(ok(w.list(":util:zorl\\*.nothing")));
    ASSERT_TRUE(ok(Table::open(w.fselect())->index({"Name"})));
}

TEST(Listing, MasksPickRegularFilesIntoTheKeyedTable) {
    Workspace w;
    // The start-up: a listing that matches nothing makes the table; then its key.
    ASSERT_TRUE(ok(w.list(":util:zorl\\*.nothing")));
    auto t = Table::open(w.fselect());
    ASSERT_TRUE(ok(t));
    EXPECT_EQ(t->nRecords(), 0);
    ASSERT_TRUE(t->index({"Name"}));

    struct Case {
        std::string mask;
        Names expected;
    };
    const Case cases[] = {
        {":form:*.*", {".hidden.fsl", "data.db", "data.dbf", "db.txt", "link.fsl", "MAIN.FSL", "Name with blank.fsl",
                       "README", "sub.fsl", "x.FXL"}},
        {":FORM:*.f?l", {".hidden.fsl", "link.fsl", "MAIN.FSL", "Name with blank.fsl", "sub.fsl", "x.FXL"}},
        {":form:*.db*", {"data.db", "data.dbf"}},
        {":form:db*", {"db.txt"}},
        {":form:*.qbe", {}},
        {":form:.data*", {}},
        {":form:*", {".hidden.fsl", "data.db", "data.dbf", "db.txt", "link.fsl", "MAIN.FSL", "Name with blank.fsl",
                     "README", "sub.fsl", "x.FXL"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(t->empty());
        EXPECT_TRUE(ok(w.list(c.mask))) << c.mask;
        EXPECT_EQ(w.listed(w.fselect()), c.expected) << c.mask;
    }
    auto again = Table::open(w.fselect());
    EXPECT_EQ(again->structure().key, Names{"Name"});
    ASSERT_EQ(again->structure().fields.size(), 1u);
    EXPECT_EQ(again->structure().fields[0].type.text(), "A255");
}

TEST(Listing, FillsSizeDateAndTimeWhereTheTableHasThem) {
    Workspace w;
    const fs::path file = w.zorl / "details.db";
    ASSERT_TRUE(Table::create(file, {{"Name", {'A', 80}}, {"Size", {'N', 0}}, {"Date", {'D', 0}}, {"Time", {'T', 0}}}));
    ASSERT_TRUE(ok(w.list(":form:sub.fsl", ":util:zorl\\details")));
    auto c = Cursor::open(file);
    ASSERT_TRUE(c && c->hasRecord());
    auto r = *c->record();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(plainText(r[0]), "sub.fsl");
    EXPECT_EQ(r[1], Value(5.0));
    EXPECT_EQ(r[2].kind(), Value::Kind::Date);
    EXPECT_EQ(r[3].kind(), Value::Kind::Time);
}

TEST(Listing, AnExistingTableKeepsItsStructureKeyAndRecords) {
    Workspace w;
    // Keyed on Name, with a field the listing does not know and none for Size.
    const fs::path keyed = w.zorl / "keyed.db";
    {
        auto t = Table::create(keyed, {{"Note", {'A', 10}}, {"Name", {'A', 12}}, {"Date", {'D', 0}}});
        ASSERT_TRUE(ok(t && t->index({"Name"})));
        auto c = Cursor::open(keyed);
        ASSERT_TRUE(c->insertRecord({Value("mine"), Value("sub.fsl"), Value()}));
        ASSERT_TRUE(c->insertRecord({Value("mine"), Value("aaa"), Value()}));
    }
    ASSERT_TRUE(ok(w.list(":form:*.fsl", ":util:zorl\\keyed")));
    EXPECT_EQ(w.listed(keyed), (Names{".hidden.fsl", "aaa", "link.fsl", "MAIN.FSL", "sub.fsl"}));  // longer names left out
    auto c = Cursor::open(keyed);
    ASSERT_TRUE(c->locate("Name", Value("sub.fsl")).value());
    EXPECT_EQ(plainText(c->record()->at(0)), "mine");  // the record that was there stays
    EXPECT_TRUE(c->record()->at(2).isBlank());
    ASSERT_TRUE(c->locate("Name", Value("MAIN.FSL")).value());
    EXPECT_TRUE(c->record()->at(0).isBlank());
    EXPECT_EQ(c->record()->at(2).kind(), Value::Kind::Date);
    EXPECT_EQ(Table::open(keyed)->structure().key, Names{"Name"});

    // Unkeyed: the new names go after the records there, in name order.
    const fs::path plain = w.zorl / "plain.db";
    {
        auto t = Table::create(plain, {{"Name", {'A', 80}}});
        auto c2 = Cursor::open(plain);
        ASSERT_TRUE(c2->insertRecord({Value("zzz")}));
    }
    ASSERT_TRUE(ok(w.list(":form:*.db*", ":util:zorl\\plain")));
    ASSERT_TRUE(ok(w.list(":form:*.db*", ":util:zorl\\plain")));
    EXPECT_EQ(w.listed(plain), (Names{"zzz", "data.db", "data.dbf", "data.db", "data.dbf"}));
}

TEST(Listing, WhatCantBeListedChangesNothing) {
    Workspace w;
    ASSERT_TRUE(w.list(":form:*.db"));
    const Names before = w.listed(w.fselect());
    struct Case {
        std::string mask, table;
    };
    const Case cases[] = {
        {":nope:*.*", ":util:zorl\\fselect"},        // undefined alias in the mask
        {":form:missing\\*.*", ":util:zorl\\fselect"},  // no such folder
        {":form:*.*", ":nope:fselect"},              // undefined alias for the table
        {":form:*.*", ":util:zorl\\noname"},         // a table without Name
        {":form:*.*", ":util:zorl\\garbage"},        // not a table
        {":form:*.*", ":util:missing\\fselect"},     // no folder for a new table
        {":form:", ":util:zorl\\fselect"},           // no pattern
    };
    {
        auto t = Table::create(w.zorl / "noname.db", {{"Title", {'A', 20}}});
        ASSERT_TRUE(t);
    }
    std::ofstream(w.zorl / "garbage.db") << "not a table at all";
    for (const auto& c : cases) {
        auto listed = w.list(c.mask, c.table);
        ASSERT_FALSE(listed) << c.mask << " " << c.table;
        EXPECT_FALSE(listed.reason().empty());
        EXPECT_EQ(w.listed(w.fselect()), before);
    }
    EXPECT_FALSE(fs::exists(w.root / "util" / "missing"));
    std::ifstream in(w.zorl / "garbage.db");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not a table at all");
}

// The directory chooser empties fselect and lists into it: a handle that
// read the old names reads the new ones.
TEST(Listing, AfterAnEmptyingTheTableHoldsExactlyTheNewNames) {
    Workspace w;
    makeFselect(w);
    ASSERT_TRUE(ok(w.list(":form:*.db*")));
    auto before = Cursor::open(w.fselect());  // a handle that read the old names
    ASSERT_TRUE(ok(before));
    ASSERT_EQ(before->nRecords(), 2);
    ASSERT_TRUE(before->home());
    {
        auto t = Table::open(w.fselect());
        ASSERT_TRUE(ok(t));
        ASSERT_TRUE(ok(t->empty()));
        ASSERT_TRUE(ok(w.list(":form:*.f?l")));
        EXPECT_EQ(recordsOnDisk(w.fselect()), 6);
    }
    const Names expected = {".hidden.fsl", "link.fsl", "MAIN.FSL", "Name with blank.fsl", "sub.fsl", "x.FXL"};
    EXPECT_EQ(w.listed(w.fselect()), expected);
    EXPECT_EQ(before->nRecords(), 6);
    Names seen;
    for (bool on = before->home(); on; on = before->next()) seen.push_back(plainText(before->record()->at(0)));
    EXPECT_EQ(seen, expected);
    // The positions made while writing hold for the new names.
    ASSERT_TRUE(before->locate("Name", Value("sub.fsl")).value());
    EXPECT_EQ(before->recNo(), 5);
}

// The connection a table is kept with: how long its commits wait for the disk.
int keptSyncLevel(const fs::path& table) {
    Structure s;
    auto c = tablefile::takeTable(table, &s);
    if (!c) return -1;
    auto q = (*c)->prepare("PRAGMA synchronous");
    const int level = q && q->step().valueOr(false) ? static_cast<int>(q->integer(0)) : -1;
    tablefile::keepTable(std::move(c).value(), s);
    return level;
}

// A listing into an empty table does not wait for the disk: it holds nothing
// that listing again would not give back, and its file waits for a sync. A
// listing into a table with records waits as every write does.
TEST(Listing, OnlyAListingIntoAnEmptyTableLeavesItsSyncForLater) {
    Workspace w;
    makeFselect(w);
    syncPendingFiles();
    const int level = keptSyncLevel(w.fselect());
    ASSERT_GT(level, 0);

    ASSERT_TRUE(ok(w.list(":form:*.db*")));
    EXPECT_EQ(recordsOnDisk(w.fselect()), 2) << "committed for every other program at once";
    EXPECT_TRUE(filesWaitForSync());
    EXPECT_EQ(keptSyncLevel(w.fselect()), level) << "the connection waits again for every later write";
    syncPendingFiles();
    EXPECT_FALSE(filesWaitForSync());

    ASSERT_TRUE(ok(w.list(":form:*.f?l")));
    EXPECT_EQ(recordsOnDisk(w.fselect()), 8);
    EXPECT_FALSE(filesWaitForSync()) << "the table held records: the listing waited for the disk";
    EXPECT_EQ(keptSyncLevel(w.fselect()), level);
}

// A listing that fails after the emptying, before it writes or while it
// does, leaves the table empty for every handle and on the file: never the
// old names, which the launcher would show under the new folder.
TEST(Listing, AListingThatFailsAfterAnEmptyingLeavesTheTableEmpty) {
    struct Case {
        const char* what;
        std::string mask;
        bool refuseWrites;
    };
    const Case cases[] = {
        {"no such folder", ":form:missing\\*.*", false},
        {"undefined alias", ":nope:*.*", false},
        {"the table refuses a name", ":form:*.*", true},
    };
    for (const Case& c : cases) {
        Workspace w;
        makeFselect(w);
        ASSERT_TRUE(ok(w.list(":form:*.db*")));
        if (c.refuseWrites)
            runSql(w.fselect(), "CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW.c0 = 'sub.fsl'"
                                " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        auto t = Table::open(w.fselect());
        ASSERT_TRUE(ok(t));
        ASSERT_TRUE(ok(t->empty()));
        EXPECT_FALSE(w.list(c.mask)) << c.what;
        EXPECT_EQ(w.listed(w.fselect()), Names{}) << c.what;
        EXPECT_EQ(recordsOnDisk(w.fselect()), 0) << c.what;
        EXPECT_EQ(t->nRecords(), 0) << c.what;
    }
}

// The host's order, as hostCompare gives it, for names that the first bytes
// of their folded forms do not tell apart.
TEST(Listing, NamesComeInTheHostsOrder) {
    Workspace w;
    const fs::path odd = w.root / "odd";
    fs::create_directory(odd);
    w.aliases.addAlias("odd", "Standard", odd.string());
    Names files = {"a", "A", "ab", "aB", "Ab", "AB", "abc", "abcd", "ABCD", "abcde", "abcD", "abcdefgh", "abcdefghi",
                   "ABCDEFGHI", "abcdefgh.fsl", "abcdefgH.fsl", "\xc3\xa4", "\xc3\x84", "\xc3\xa4" "b", "\xc3\x84" "B",
                   "a\xc3\xa4", "A\xc3\x84", "z\xc3\xa4z", "Z\xc3\x84Z", "zaz", "\xc3\x9f", "ss", "SS",
                   "\xe2\x82\xac", "b", "B", "b ", "b_", "b.", "~", "0", "9z", "longcommonprefix_01",
                   "longcommonprefix_1", "LongCommonPrefix_01", "longcommonprefix_", "longcommonprefix",
                   "longcommonprefiy", "x\xc3\xa9t\xc3\xa9", "X\xc3\x89T\xc3\x89", "xet", "xeu",
                   // letters of two bytes across the 4-byte steps of the sort
                   "abcdefg\xc3\xa4x", "ABCDEFG\xc3\x84" "a", "abcdefgh\xc3\x9f", "abcdefghss", "ABCDEFGHSS",
                   "abcdefghijk\xc3\xa4", "abcdefghijk\xc3\x84" "a", "abcdefghijkz", "abcdefg\xc3\x9f", "abcdefgss",
                   "abcdefgst", "abcdefg\xce\xa9", "abcdefg\xcf\x89", "abcdefg\xcf\x80"};
    for (const auto& f : files) std::ofstream(odd / f) << "o";
    makeFselect(w);
    ASSERT_TRUE(ok(w.list(":odd:*")));
    Names expected = files;
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return hostCompare(a, b) < 0; });
    EXPECT_EQ(w.listed(w.fselect()), expected);
    // An unkeyed table gets them in that order too.
    ASSERT_TRUE(ok(w.list(":odd:*", ":util:zorl\\plain")));
    EXPECT_EQ(w.listed(w.zorl / "plain.db"), expected);
}

TEST(Listing, AMaskWithoutFolderListsTheWorkingDirectory) {
    Workspace w;
    w.aliases.addAlias("work", "Standard", w.form.string());
    ASSERT_TRUE(ok(w.list("*.db")));
    EXPECT_EQ(w.listed(w.fselect()), (Names{"data.db"}));
}

TEST(Listing, EveryListedNameLeadsBackToItsOwnFile) {
    Workspace w;
    const fs::path work = w.root / "work";
    fs::create_directories(work);
    w.aliases.addAlias("work", "Standard", work.string());
    for (const char* f : {":Form:MAIN.FSL", ":nope.fsl", "a:b.fsl", "plain.fsl", "::x.fsl"}) std::ofstream(work / f) << "w";
    HostNames names(w.aliases);
    struct Case {
        std::string mask;
        Names listed;
    };
    // Without a folder a leading ":" would be read as an alias: such names
    // are left out. Under a folder they are plain names.
    const Case cases[] = {
        {"*.fsl", {"a:b.fsl", "plain.fsl"}},
        {":work:*.fsl", {"::x.fsl", ":Form:MAIN.FSL", ":nope.fsl", "a:b.fsl", "plain.fsl"}},
        {work.string() + "/*.fsl", {"::x.fsl", ":Form:MAIN.FSL", ":nope.fsl", "a:b.fsl", "plain.fsl"}},
    };
    for (const Case& c : cases) {
        fs::remove(w.fselect());
        ASSERT_TRUE(ok(w.list(c.mask))) << c.mask;
        Names got = w.listed(w.fselect());
        EXPECT_EQ(got, c.listed) << c.mask;
        const std::string folder = c.mask.substr(0, c.mask.size() - 5);  // without "*.fsl"
        for (const auto& n : got) {
            auto p = names.resolve(folder + n);
            ASSERT_TRUE(p) << folder + n;
            EXPECT_TRUE(fs::equivalent(*p, work / n)) << folder + n << " leads to " << p->string();
        }
    }
}

// A keyed table the listing filled from empty knows its records' positions
// at once; each found name's number is its place in the table's order, as
// when the positions are made by reading the table.
TEST(Listing, AFillFromEmptyNumbersItsRecordsInTheTablesOrder) {
    Workspace w;
    const fs::path many = w.root / "many";
    fs::create_directory(many);
    w.aliases.addAlias("many", "Standard", many.string());
    for (int i = 0; i < 400; ++i) {
        const char* stems[] = {"a", "A", "\xc3\xa4", "\xc3\x84", "b", "B", "z"};
        std::ofstream(many / (std::string(stems[i % 7]) + std::to_string(i % 57) + "_" + std::to_string(i) + ".fsl"));
    }
    ASSERT_TRUE(ok(w.list(":util:zorl\\*.nothing")));
    ASSERT_TRUE(ok(Table::open(w.fselect())->index({"Name"})));
    ASSERT_TRUE(ok(w.list(":many:*.*")));
    const Names order = w.listed(w.fselect());
    ASSERT_EQ(order.size(), 400u);
    auto c = Cursor::open(w.fselect());
    ASSERT_TRUE(ok(c));
    for (std::size_t i : {0ul, 1ul, 63ul, 64ul, 65ul, 200ul, 399ul}) {
        ASSERT_TRUE(c->locate("Name", Value(order[i])).value());
        EXPECT_EQ(c->recNo(), static_cast<long>(i) + 1) << order[i];
        ASSERT_TRUE(c->moveToRecNo(static_cast<long>(i) + 1));
        EXPECT_EQ(plainText(c->record()->at(0)), order[i]);
    }
}

}  // namespace
}  // namespace host::data
