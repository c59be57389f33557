// A query past the limits its caller set stops with the reason and changes
// nothing, whichever evaluator runs it.
#include <gtest/gtest.h>

#include "host/data/aliases.h"
#include "host/data/table_access.h"
#include "host/query/answer_file.h"
#include "host/query/query.h"
#include "tests/support/temp_dir.h"

namespace host::query {
namespace {

TEST(QueryLimits, ARunPastItsDeadlineStopsAndChangesNothing) {
    TempDir dir{"query-limits"};
    data::Structure s;
    s.fields = {{"No", {'I', 0}}, {"Amount", {'N', 0}}};
    std::vector<data::Record> records;
    for (int i = 0; i < 20000; ++i) records.push_back({Value(LongInt(i)), Value(i % 100 * 1.0)});
    ASSERT_TRUE(writeAnswerTable(dir.path / "big.db", s, records));
    data::Aliases aliases;
    aliases.setBase(dir.path);
    aliases.addAlias("db", "Standard", dir.path.string());
    struct Case {
        const char* text;
        bool inHost;
    };
    const Case cases[] = {
        {":db:big | No | Amount\n | check | check > 10", false},                  // inside SQLite
        {":db:big | No | Amount\n | check | check > 10", true},                   // streamed
        {":db:big | Amount\ndelete | > 10\n:db:big | No\n | check", true},         // in memory, with a change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto q = Query::parse(c.text);
        ASSERT_TRUE(q) << q.reason();
        QueryLimits limits;
        limits.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        q->setLimits(limits);
        q->runInHost(c.inHost);
        q->answerTo(dir.path / "answer.db");
        data::HostNames names(aliases);
        auto ran = q->executeQBE(names);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.reason(), "the query ran out of time");
        EXPECT_EQ(ran.kind(), FailureKind::Cancelled);
        EXPECT_FALSE(std::filesystem::exists(dir.path / "answer.db"));
        auto t = data::openTable(dir.path / "big.db");
        ASSERT_TRUE(t);
        EXPECT_EQ((*t)->nRecords(), 20000);
    }
}

}  // namespace
}  // namespace host::query
