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

// The host's own evaluators count what they hold: a run that would hold
// more than its memory allows stops and changes nothing.
TEST(QueryLimits, ARunInTheHostPastItsMemoryStopsAndChangesNothing) {
    TempDir dir{"query-memory"};
    data::Structure s;
    s.fields = {{"No", {'I', 0}}, {"Name", {'A', 40}}};
    std::vector<data::Record> records;
    for (int i = 0; i < 20000; ++i) records.push_back({Value(LongInt(i)), Value("customer number " + std::to_string(i))});
    ASSERT_TRUE(writeAnswerTable(dir.path / "big.db", s, records));
    data::Aliases aliases;
    aliases.setBase(dir.path);
    aliases.addAlias("db", "Standard", dir.path.string());
    const char* const cases[] = {
        ":db:big | No\n | check\n:db:big | Name\n | check",                      // streamed: one side kept
        ":db:big | Name\ndelete | > customer\n:db:big | No\n | check",            // in memory, with a change
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto q = Query::parse(text);
        ASSERT_TRUE(q) << q.reason();
        QueryLimits limits;
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        limits.memoryBytes = 256 * 1024;
        q->setLimits(limits);
        q->runInHost(true);
        q->answerTo(dir.path / "answer.db");
        data::HostNames names(aliases);
        auto ran = q->executeQBE(names);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.reason(), "the query ran out of memory");
        EXPECT_FALSE(std::filesystem::exists(dir.path / "answer.db"));
        auto t = data::openTable(dir.path / "big.db");
        ASSERT_TRUE(t);
        EXPECT_EQ((*t)->nRecords(), 20000);
    }
}

// The host's evaluator hands its rows to SQLite to be sorted into the
// answer: that sort is stopped too (the evaluation itself asks the limits
// only every few thousand records, so with these small tables the sort is
// the first to ask).
TEST(QueryLimits, TheSortOfAnAnswerStops) {
    TempDir dir{"query-sort"};
    data::Structure s;
    s.fields = {{"No", {'I', 0}}};
    std::vector<data::Record> records;
    for (int i = 0; i < 1000; ++i) records.push_back({Value(LongInt(i))});
    ASSERT_TRUE(writeAnswerTable(dir.path / "a.db", s, records));
    ASSERT_TRUE(writeAnswerTable(dir.path / "b.db", s, records));
    data::Aliases aliases;
    aliases.setBase(dir.path);
    aliases.addAlias("db", "Standard", dir.path.string());
    auto q = Query::parse(":db:a | No\n | check\n:db:b | No\n | check");
    ASSERT_TRUE(q) << q.reason();
    QueryLimits limits;
    limits.interrupted = [] { return true; };
    q->setLimits(limits);
    q->runInHost(true);
    q->answerTo(dir.path / "answer.db");
    data::HostNames names(aliases);
    auto ran = q->executeQBE(names);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.reason(), "the query was stopped");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "answer.db"));
}

}  // namespace
}  // namespace host::query
