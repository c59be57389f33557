// A saved query's group sum over a table on a PostgreSQL server (a
// throwaway cluster), 1,000,000 orders of 1,000 customers, its answer
// written to an answer file; against the same SELECT ... GROUP BY sent
// through libpq in this program (its rows read), and through psql.
#include <benchmark/benchmark.h>

#include "bench/ratios.h"
#include "host/data/aliases.h"
#include "host/data/host_names.h"
#include "host/data/server/server_link.h"
#include "host/query/query.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace host;

// Customer numbers come from i % 1000, so this many orders give 1,000 groups of 1,000 orders.
constexpr int kOrders = 1000000;
constexpr const char* kGroupSum = "SELECT \"Customer\", sum(\"Amount\") FROM sales GROUP BY \"Customer\"";

// The table, made once; false (with the reason) when there is no cluster.
bool madeSales(std::string* why) {
    // Only success is remembered: without a cluster this stays false, and a later call asks again
    // and fills in the reason again.
    static bool made = false;
    if (made) return true;
    PgCluster* pg = PgCluster::get();
    if (!pg) {
        *why = "no PostgreSQL cluster: " + PgCluster::whyNot();
        return false;
    }
    // Amount repeats every 9,973 rows: order 1 gets 0.01, order 9,973 gets 0. VACUUM ANALYZE gives
    // the planner its statistics before the first timed query.
    pg->psql("CREATE TABLE sales (\"Order\" integer PRIMARY KEY, \"Customer\" integer, \"Amount\" double precision); "
             "INSERT INTO sales SELECT i, i % 1000, (i % 9973) / 100.0 FROM generate_series(1, " +
             std::to_string(kOrders) + ") AS i; VACUUM ANALYZE sales;");
    return made = true;
}

void savedQuery(benchmark::State& state) {
    std::string why;
    if (!madeSales(&why)) return state.SkipWithError(why.c_str());
    TempDir dir("server-query-bench");
    data::Aliases aliases;
    aliases.setBase(dir.path);
    aliases.addAlias("srv", "Standard", PgCluster::get()->uri());
    data::HostNames names(aliases);
    // The first row names the table and its fields, the second marks Customer for grouping and
    // Amount for summing, which asks for the same as kGroupSum. It is parsed once, outside the
    // timed loop.
    auto q = query::Query::parse(":srv:sales | Customer | Amount\n | check | calc sum\n");
    if (!q) return state.SkipWithError(q.reason().c_str());
    for (auto _ : state) {
        q->answerTo(dir.path / "answer.db");
        if (auto done = q->executeQBE(names); !done) return state.SkipWithError(done.reason().c_str());
        // A group sum worked out on this side would measure something else than the two SQL
        // baselines, so such a run ends with an error.
        if (!q->outcome().onServer) return state.SkipWithError("the query did not run on the server");
    }
}

void libpqGroupBy(benchmark::State& state) {
    std::string why;
    if (!madeSales(&why)) return state.SkipWithError(why.c_str());
    // Taken before the loop, so the iterations time the statement and the reading of its rows.
    auto link = data::server::Link::of(PgCluster::get()->uri());
    if (!link) return state.SkipWithError(link.reason().c_str());
    for (auto _ : state) {
        auto rows = (*link)->runScript(kGroupSum);
        if (!rows) return state.SkipWithError(rows.reason().c_str());
        // Column 1 is the sum; DoNotOptimize keeps the otherwise unused read in the timed work.
        for (int i = 0; i < rows->count(); ++i) benchmark::DoNotOptimize(rows->text(i, 1));
    }
}

void psqlGroupBy(benchmark::State& state) {
    std::string why;
    if (!madeSales(&why)) return state.SkipWithError(why.c_str());
    for (auto _ : state) PgCluster::get()->psql("\\o /dev/null\n" + std::string(kGroupSum) + ";\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("server_query_group_sum/1000000", savedQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("libpq_group_by/1000000", libpqGroupBy)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("psql_group_by/1000000", psqlGroupBy)->Unit(benchmark::kMillisecond)->UseRealTime();
    const int code = zorbel_bench::runWithRatios(argc, argv,
                                                 {{"server_query_group_sum/1000000", "libpq_group_by/1000000", 1.5},
                                                  {"server_query_group_sum/1000000", "psql_group_by/1000000", 1.5}});
    // The exit code is held back so that the server links are closed after the last benchmark and
    // before main returns.
    data::server::closeAll();
    return code;
}
