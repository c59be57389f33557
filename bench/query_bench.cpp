// Saved queries against hand-written SQLite: a one-table query with a
// criterion and check marks over 100,000 records (half of them answer), and
// a join of 100,000 orders with 10,000 customers on a keyed field; the answer
// written to a new table in both. The baselines run prepared SQL with the
// same indexes on the same files and insert their rows with one prepared
// INSERT in one transaction.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/fixture.h"
#include "bench/ratios.h"
#include "host/data/connection.h"
#include "host/data/host_names.h"
#include "host/data/table.h"
#include "host/query/query.h"
#include "host/query/query_table.h"

namespace {

namespace fs = std::filesystem;
using host::Value;
using host::data::Connection;
using host::data::Stmt;

const int kOrders = 100000;
const int kCustomers = 10000;

struct QueryFixture {
    fs::path dir;
    QueryFixture() {
        auto& w = zorbel_bench::Workspace::get();
        dir = w.root();
        make(dir / "orders.db",
             {{"No", {'I', 0}}, {"Customer", {'S', 0}}, {"Amount", {'N', 0}}, {"Paid", {'L', 0}}}, "No", kOrders,
             [](int i) -> host::data::Record {
                 return {Value(host::LongInt(i + 1)), Value(host::SmallInt(i * 7919 % kCustomers + 1)),
                         Value((i * 37 % 100000) / 100.0), Value(i % 2 == 0)};
             });
        make(dir / "customers.db", {{"Id", {'S', 0}}, {"Name", {'A', 30}}}, "Id", kCustomers,
             [](int i) -> host::data::Record {
                 return {Value(host::SmallInt(i + 1)), Value("Customer " + std::to_string(i * 31 % kCustomers))};
             });
    }
    template <class F>
    static void make(const fs::path& file, const std::vector<host::data::FieldDef>& fields, const std::string& key,
                     int n, F row) {
        host::data::Structure s;
        s.fields = fields;
        std::vector<host::data::Record> records;
        for (int i = 0; i < n; ++i) records.push_back(row(i));
        if (!host::query::writeAnswerTable(file, s, records)) std::abort();
        auto t = host::data::Table::open(file);
        if (!t || !t->index({key})) std::abort();
    }
    static QueryFixture& get() {
        static QueryFixture f;
        return f;
    }
};

void runQuery(benchmark::State& state, const char* text, bool write = true) {
    auto& f = QueryFixture::get();
    host::data::HostNames names(zorbel_bench::Workspace::get().aliases());
    const fs::path answer = f.dir / "answer.db";
    for (auto _ : state) {
        auto q = host::query::Query::parse(text);
        if (!q || !q->executeQBE(names)) state.SkipWithError("the query failed");
        if (write && !host::query::writeAnswerTable(answer, q->outcome().answerStructure, q->outcome().answer))
            state.SkipWithError("the answer was not written");
        benchmark::DoNotOptimize(q->answer().size());
    }
}

void runSql(benchmark::State& state, const std::string& select, int columns, bool attach) {
    auto& f = QueryFixture::get();
    const fs::path answer = f.dir / "answer_sql.db";
    auto orders = Connection::open(f.dir / "orders.db", Connection::Mode::Existing).valueOr(nullptr);
    if (!orders) return state.SkipWithError("the orders table cannot be opened");
    if (attach) orders->exec("ATTACH '" + (f.dir / "customers.db").string() + "' AS cust").discard();
    for (auto _ : state) {
        fs::remove(answer);
        auto out = Connection::open(answer, Connection::Mode::CreateIfMissing).valueOr(nullptr);
        if (!out) return state.SkipWithError("the answer cannot be made");
        std::string cols, params;
        for (int i = 0; i < columns; ++i) {
            cols += (i ? ", a" : "a") + std::to_string(i);
            params += i ? ", ?" : "?";
        }
        out->exec("CREATE TABLE answer(" + cols + ")").discard();
        out->exec("BEGIN").discard();
        Stmt ins = out->prepare("INSERT INTO answer VALUES(" + params + ")").value();
        Stmt q = orders->prepare(select).value();
        long n = 0;
        while (q.step().value()) {
            for (int i = 0; i < columns; ++i) {
                switch (q.type(i)) {
                    case SQLITE_INTEGER: ins.bindInt(i + 1, q.integer(i)); break;
                    case SQLITE_FLOAT: ins.bindDouble(i + 1, q.real(i)); break;
                    case SQLITE_TEXT: ins.bindText(i + 1, q.text(i)); break;
                    default: ins.bindNull(i + 1);
                }
            }
            ins.step().discard();
            ins.reset();
            ++n;
        }
        ins = Stmt();
        out->exec("COMMIT").discard();
        benchmark::DoNotOptimize(n);
    }
}

void BM_QueryCriterion(benchmark::State& state) {
    runQuery(state, ":bench:orders | No | Amount | Paid\n | check | check | True");
}
// The query alone, its answer not written: where the time goes.
void BM_QueryCriterionUnwritten(benchmark::State& state) {
    runQuery(state, ":bench:orders | No | Amount | Paid\n | check | check | True", false);
}
void BM_SqlCriterion(benchmark::State& state) {
    runSql(state, "SELECT c0, c2 FROM records WHERE c3 = 1 ORDER BY c0, c2", 2, false);
}
void BM_QueryJoin(benchmark::State& state) {
    runQuery(state,
             ":bench:orders | No | Customer | Amount\n | check | _c | check\n"
             ":bench:customers | Id | Name\n | _c | check");
}
void BM_SqlJoin(benchmark::State& state) {
    runSql(state,
           "SELECT DISTINCT o.c0, o.c2, c.c1 FROM records o JOIN cust.records c ON c.c0 = o.c1 "
           "ORDER BY o.c0, o.c2, c.c1",
           3, true);
}

BENCHMARK(BM_QueryCriterion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryCriterionUnwritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlCriterion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlJoin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zorbel_bench::runWithRatios(argc, argv,
                                       {{"BM_QueryCriterion", "BM_SqlCriterion", 1.5}, {"BM_QueryJoin", "BM_SqlJoin", 1.5}});
}
