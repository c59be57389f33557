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

// The folder as the workspace's :db:.
data::Aliases dbAt(const std::filesystem::path& folder) {
    data::Aliases aliases;
    aliases.setBase(folder);
    aliases.addAlias("db", "Standard", folder.string());
    return aliases;
}

// Runs the query under the limits, its answer to answer.db in the folder.
Result<> runLimited(const std::filesystem::path& folder, const char* text, const QueryLimits& limits,
                      bool inHost) {
    auto q = Query::parse(text);
    if (!q) return q.failure();
    q->setLimits(limits);
    q->runInHost(inHost);
    q->answerTo(folder / "answer.db");
    const data::Aliases aliases = dbAt(folder);
    data::HostNames names(aliases);
    return q->executeQBE(names);
}

// A stopped run made no answer and left big.db's records.
void expectNothingChanged(const std::filesystem::path& folder, long records) {
    EXPECT_FALSE(std::filesystem::exists(folder / "answer.db"));
    auto t = data::openTable(folder / "big.db");
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)->nRecords(), records);
}

TEST(QueryLimits, ARunPastItsDeadlineStopsAndChangesNothing) {
    TempDir dir{"query-limits"};
    data::Structure s;
    s.fields = {{"No", {'I', 0}}, {"Amount", {'N', 0}}};
    std::vector<data::Record> records;
    for (int i = 0; i < 20000; ++i) records.push_back({Value(LongInt(i)), Value(i % 100 * 1.0)});
    ASSERT_TRUE(writeAnswerTable(dir.path / "big.db", s, records));
    struct Case {
        const char* text;
        bool inHost;
    };
    const Case cases[] = {
        {":db:big | No | Amount\n | check | check > 10", false},                  // inside SQLite
        {":db:big | No | Amount\n | check | check > 10", true},                   // streamed
        {":db:big | Amount\ndelete | > 10\n:db:big | No\n | check", true},         // streamed, with a change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QueryLimits limits;
        limits.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        auto ran = runLimited(dir.path, c.text, limits, c.inHost);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.reason(), "the query ran out of time");
        EXPECT_EQ(ran.kind(), FailureKind::Cancelled);
        expectNothingChanged(dir.path, 20000);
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
    const char* const cases[] = {
        ":db:big | No\n | check\n:db:big | Name\n | check",                      // streamed: one side kept
        ":db:big | Name\ndelete | > customer\n:db:big | No\n | check",            // streamed, with a change
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        QueryLimits limits;
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        limits.memoryBytes = 256 * 1024;
        auto ran = runLimited(dir.path, text, limits, true);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.reason(), "the query ran out of memory");
        expectNothingChanged(dir.path, 20000);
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
    QueryLimits limits;
    limits.interrupted = [] { return true; };
    auto ran = runLimited(dir.path, ":db:a | No\n | check\n:db:b | No\n | check", limits, true);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.reason(), "the query was stopped");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "answer.db"));
}

}  // namespace
}  // namespace host::query
