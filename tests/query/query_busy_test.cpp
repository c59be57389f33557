// A query over a table another program is writing reads what is committed;
// a change waits for the other program as other writes do, then fails with
// the reason, and changes nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/data/aliases.h"
#include "host/query/query.h"
#include "tests/support/other_program.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::query {
namespace {

TEST(QueryBusy, AQueryReadsWhatIsCommittedAndAChangeWaitsThenSaysItIsBusy) {
    TempDir dir{"query-busy"};
    const auto file = makeTable(dir.path / "t.db", {{"N", {'I', 0}}}, {}, {{Value(LongInt(1))}, {Value(LongInt(2))}});
    data::Aliases aliases;
    aliases.setBase(dir.path);
    aliases.addAlias("db", "Standard", dir.path.string());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // The other program has begun a write and not committed it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM records", nullptr, nullptr, nullptr), SQLITE_OK);
    data::HostNames names(aliases);
    auto read = Query::parse(":db:t | N\n | check");
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->executeQBE(names));  // reads what is committed
    EXPECT_TRUE(read->outcome().inSqlite);
    EXPECT_EQ(read->answer().size(), 2u);
    auto change = Query::parse(":db:t | N\ndelete | 1");
    ASSERT_TRUE(change);
    auto ran = change->executeQBE(names);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.reason(), "the table is busy (another program is using it)");
    EXPECT_EQ(ran.kind(), FailureKind::Busy);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(recordsOnDisk(file), 2);
}

}  // namespace
}  // namespace host::query
