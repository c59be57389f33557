// The host's own tables through the table interface: the kind is chosen by
// the name, a key built through a handle leaves every later handle reading
// the table by its new structure, and a transaction keeps all of its writes
// or none.
#include "host/data/table_access.h"

#include <gtest/gtest.h>

#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::data {
namespace {

std::vector<std::string> names(TableAccess& t) {
    std::vector<std::string> out;
    for (auto& r : t.records(1, t.nRecords()).valueOr({})) out.push_back(plainText(r[0]));
    return out;
}

TEST(TableAccess, KindByNameAndAFailedOpenSaysWhy) {
    EXPECT_EQ(tableKindOf("a/b.DBF"), TableKind::Dbase);
    EXPECT_EQ(tableKindOf("a/b.db"), TableKind::Sqlite);
    EXPECT_EQ(tableKindOf("a/b"), TableKind::Sqlite);
    TempDir dir;
    EXPECT_FALSE(openTable(dir.path / "missing.db"));
    auto dbf = openTable(dir.path / "missing.dbf");
    ASSERT_FALSE(dbf);
    EXPECT_NE(dbf.reason().find("missing.dbf"), std::string::npos);
}

TEST(TableAccess, AKeyBuiltThroughAHandleIsSeenByTheNextOnes) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", {{"Name", {'A', 10}}}, {},
                          {{Value("b")}, {Value("c")}, {Value("a")}});
    {
        auto t = openTable(file);
        ASSERT_TRUE(t) << t.reason();
        EXPECT_EQ(names(**t), (std::vector<std::string>{"b", "c", "a"}));
        ASSERT_TRUE((*t)->index({"Name"}));
        EXPECT_EQ(names(**t), (std::vector<std::string>{"a", "b", "c"}));
    }
    // The connection of the handle's first cursor, read before the key, is
    // not handed to a later one.
    for (int i = 0; i < 2; ++i) {
        auto again = openTable(file);
        ASSERT_TRUE(again);
        EXPECT_TRUE((*again)->structure().keyed());
        EXPECT_EQ(names(**again), (std::vector<std::string>{"a", "b", "c"}));
    }
}

TEST(TableAccess, ATransactionKeepsAllOrNothing) {
    TempDir dir;
    auto file = makeTable(dir.path / "t.db", {{"Name", {'A', 10}}}, {"Name"}, {{Value("a")}});
    auto t = openTable(file);
    ASSERT_TRUE(t);
    TableAccess& table = **t;
    EXPECT_TRUE(table.hasTransactions());
    auto failed = table.transaction([&]() -> Result<> {
        HOST_TRY(table.insertRecord({Value("b")}));
        return table.insertRecord({Value("a")});  // a key violation
    });
    EXPECT_TRUE(failed.keyViolation());
    EXPECT_EQ(names(table), (std::vector<std::string>{"a"}));
    ASSERT_TRUE(table.transaction([&] { return table.insertRecord({Value("c")}); }));
    auto other = openTable(file);
    EXPECT_EQ(names(**other), (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace host::data
