// The table file's layouts: a table made now is read by any SQLite program
// without the host's collation; a table of the first layout opens and is
// written in its own layout, never converted.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "host/data/connection.h"
#include "host/data/cursor.h"
#include "host/data/table.h"
#include "tests/support/first_layout.h"
#include "tests/support/result_check.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::data {
namespace {

// Gives back what the command printed, or an empty string if no pipe could be opened. The exit
// status is not looked at, so the callers add 2>&1 to have an error message show up in the
// comparison.
std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p.get())) out += buf;
    return out;
}

// Joins the SQL of the schema's objects, ordered by name, and the user_version as a tail such as
// "v1". Equal strings before and after a step mean that neither changed. Indexes SQLite makes by
// itself have no SQL text and are left out.
std::string schemaOf(const std::filesystem::path& file) {
    auto c = Connection::open(file, Connection::Mode::Existing).valueOr(nullptr);
    std::string out;
    Stmt q = c->prepare("SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY name").value();
    while (q.step().value()) out += std::string(q.text(0)) + ";";
    Stmt v = c->prepare("PRAGMA user_version").value();
    if (v.step().value()) out += "v" + std::to_string(v.integer(0));
    return out;
}

TEST(TableLayout, ThePlainSqliteProgramReadsATableMadeNow) {
    if (run("command -v sqlite3").empty()) GTEST_SKIP() << "no sqlite3 program";
    TempDir dir;
    auto file = makeTable(dir.path / "fselect.db", {{"Name", {'A', 80}}}, {"Name"},
                          {{Value("zorl.ssl")}, {Value("Äpfel.db")}, {Value("ABC.fsl")}, {Value("abc.fsl")}});
    // Every record, in the host's order (folded text, then exact text; a
    // folded umlaut after every ASCII letter).
    EXPECT_EQ(run("sqlite3 '" + file.string() + "' 'select c0 from records' 2>&1"),
              "ABC.fsl\nabc.fsl\nzorl.ssl\nÄpfel.db\n");
    EXPECT_NE(run("sqlite3 '" + file.string() + "' 'select * from records' 2>&1").find("zorl.ssl|zorl.ssl"),
              std::string::npos);
}

TEST(TableLayout, AFirstLayoutTableIsUsedAsItIs) {
    TempDir dir;
    for (bool keyed : {true, false}) {
        auto file = makeFirstLayoutTable(dir.path / (keyed ? "k.db" : "u.db"), keyed);
        const std::string schema = schemaOf(file);
        auto c = Cursor::open(file);
        ASSERT_TRUE(ok(c));
        for (const char* v : {"b", "A", "a", "Ä", "c"}) {
            // The value is the last field in both forms, so r.back() below reads it from either
            // table.
            const Record r = keyed ? Record{Value("P"), Value(v)} : Record{Value(v)};
            ASSERT_TRUE(c->insertRecord(r));
        }
        std::string seen;
        for (const auto& r : c->records(1, 10).valueOr({})) seen += plainText(r.back()) + " ";
        // With the key, A and a fold alike and the exact text puts A first, with Ä after the ASCII
        // letters. Without it the order of entry stays.
        EXPECT_EQ(seen, keyed ? "A a b c Ä " : "b A a Ä c ");
        // The pattern finds Ä whatever its case: fifth in key order, fourth in entry order. The
        // search leaves the cursor on that record, which is the one deleteRecord then removes.
        ASSERT_TRUE(c->locatePattern(keyed ? "Value" : "Name", "ä..").value());
        EXPECT_EQ(c->recNo(), keyed ? 5 : 4);
        ASSERT_TRUE(c->deleteRecord());
        EXPECT_EQ(c->nRecords(), 4);
        EXPECT_EQ(schemaOf(file), schema);
    }
    // Keyed anew, it keeps its layout.
    auto t = Table::open(dir.path / "u.db");
    // u.db still holds b, A, a and c from the loop's second pass; Ä was deleted there. These
    // values differ in exact text, so the key can be built.
    ASSERT_TRUE(t && t->index({"Name"}));
    EXPECT_NE(schemaOf(dir.path / "u.db").find("COLLATE host"), std::string::npos);
    EXPECT_NE(schemaOf(dir.path / "u.db").find("v1"), std::string::npos);
    auto c = Cursor::open(dir.path / "u.db");
    std::string seen;
    for (const auto& r : c->records(1, 10).valueOr({})) seen += plainText(r[0]) + " ";
    EXPECT_EQ(seen, "A a b c ");
}

}  // namespace
}  // namespace host::data
