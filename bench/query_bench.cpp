// Saved queries against the best the same program can do without them, at
// 100,000 and 1,000,000 orders (1,000 customers, 1,000 groups):
// - on the host's own tables, each query (a criterion, a join, a sum per
//   customer, a total sum, its answer file written and put in place) against
//   one hand-written statement over the attached files that writes the same
//   answer file: the same rows and columns, the structure table, DISTINCT
//   and ORDER BY as the query needs, the same journal and sync settings, the
//   same write beside the old file and rename;
// - on a .dbf, a total sum against a plain loop reading the file's bytes
//   and parsing the field; a join of the .dbf with the customers' .db
//   against the same join run by the host's evaluator on the two .db files.
// - a change whose new values come from an example element (each order's
//   Amount from its customer's rate) against one hand-written UPDATE of the
//   same records in one transaction.
// After the ratios it prints each 1M query's peak memory above the
// program's size before it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/fixture.h"
#include "bench/ratios.h"
#include "host/data/connection.h"
#include "host/data/dbase/dbase_table.h"
#include "host/data/dbase/dbf_file.h"
#include "host/data/host_names.h"
#include "host/data/table.h"
#include "host/data/table_file.h"
#include "host/query/answer_file.h"
#include "host/query/query.h"

namespace {

namespace fs = std::filesystem;
using host::Value;
using host::data::Connection;

const int kCustomers = 1000;

host::data::Record order(int i) {
    return {Value(host::LongInt(i + 1)), Value(host::SmallInt(i * 7919 % kCustomers + 1)),
            Value((i * 37 % 100000) / 100.0), Value(i % 2 == 0)};
}

// orders<n>.db, orders<n>.dbf and customers.db, made once per size.
struct Tables {
    fs::path dir;
    explicit Tables(int n) {
        dir = zorbel_bench::Workspace::get().root();
        const std::string stem = "orders" + std::to_string(n);
        host::data::Structure o;
        o.fields = {{"No", {'I', 0}}, {"Customer", {'S', 0}}, {"Amount", {'N', 0}}, {"Paid", {'L', 0}}};
        make(dir / (stem + ".db"), o, "No", n, order);
        if (!fs::exists(dir / "customers.db")) {
            host::data::Structure c;
            c.fields = {{"Id", {'S', 0}}, {"Name", {'A', 30}}};
            make(dir / "customers.db", c, "Id", kCustomers, [](int i) -> host::data::Record {
                return {Value(host::SmallInt(i + 1)), Value("Customer " + std::to_string(i * 31 % kCustomers))};
            });
        }
        // A copy the change benchmarks write (each run leaves it as the one before).
        make(dir / ("changes" + std::to_string(n) + ".db"), o, "No", n, order);
        if (!fs::exists(dir / "rates.db")) {
            host::data::Structure r;
            r.fields = {{"Id", {'S', 0}}, {"Rate", {'N', 0}}, {"Other", {'N', 0}}};
            make(dir / "rates.db", r, "Id", kCustomers, [](int i) -> host::data::Record {
                return {Value(host::SmallInt(i + 1)), Value((i * 13 % 100) / 10.0), Value((i * 17 % 100) / 10.0 + 20)};
            });
        }
        auto fields = host::data::dbase::DbaseTable::fieldsFor(o.fields);
        auto f = host::data::dbase::DbfFile::create(dir / (stem + ".dbf"), fields.value());
        if (!f) std::abort();
        f->setSync(false);
        auto t = host::data::dbase::DbaseTable::open(dir / (stem + ".dbf"));
        for (int i = 0; i < n; ++i)
            if (!f->append((*t)->prepare(order(i)).value())) std::abort();
    }
    template <class F>
    static void make(const fs::path& file, const host::data::Structure& s, const std::string& key, int n, F row) {
        std::vector<host::data::Record> records;
        records.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) records.push_back(row(i));
        if (!host::query::writeAnswerTable(file, s, records)) std::abort();
        auto t = host::data::Table::open(file);
        if (!t || !t->index({key})) std::abort();
    }
    static Tables& of(int n) {
        static std::map<int, std::unique_ptr<Tables>> made;
        auto& t = made[n];
        if (!t) t = std::make_unique<Tables>(n);
        return *t;
    }
};

std::string withSize(std::string text, int n) {
    for (const std::string stem : {"orders", "changes"})
        for (std::size_t at = 0; (at = text.find(stem, at)) != std::string::npos; at += stem.size())
            text.insert(at + stem.size(), std::to_string(n));
    return text;
}

bool runQueryOnce(const std::string& text, bool inHost) {
    auto& root = zorbel_bench::Workspace::get();
    host::data::HostNames names(root.aliases());
    auto q = host::query::Query::parse(text);
    if (!q) return false;
    q->runInHost(inHost);
    q->answerTo(root.root() / "answer.db");
    return q->executeQBE(names).ok();
}

void query(benchmark::State& state, std::string text, int n, bool inHost) {
    Tables::of(n);
    text = withSize(std::move(text), n);
    for (auto _ : state)
        if (!runQueryOnce(text, inHost)) return state.SkipWithError("the query failed");
}

// The hand-written statement: `select` gives a0, a1, ...; `order` orders them.
void statement(benchmark::State& state, const std::vector<host::data::FieldDef>& answer, std::string select,
               std::string order, int n) {
    auto& t = Tables::of(n);
    select = withSize(std::move(select), n);
    const fs::path target = t.dir / "answer_sql.db";
    for (auto _ : state) {
        host::query::AnswerFile file(target);
        host::data::Structure s;
        s.fields = answer;
        if (!file.create(s)) return state.SkipWithError("the answer cannot be made");
        auto c = Connection::open(":memory:", Connection::Mode::CreateIfMissing).valueOr(nullptr);
        if (!c) return state.SkipWithError("no connection");
        std::string columns, outputs;
        for (std::size_t i = 0; i < answer.size(); ++i) {
            columns += (i ? ", c" : "c") + std::to_string(i);
            outputs += "a" + std::to_string(i) + ", ";
        }
        host::Result<> done;
        for (const std::string& sql :
             {"ATTACH '" + (t.dir / ("orders" + std::to_string(n) + ".db")).string() + "' AS o",
              "ATTACH '" + (t.dir / "customers.db").string() + "' AS c", "ATTACH '" + file.aside().string() + "' AS ans",
              std::string("PRAGMA ans.journal_mode=OFF"), std::string("PRAGMA ans.synchronous=OFF"), std::string("BEGIN"),
              "INSERT INTO ans.records(" + columns + ", seq) SELECT " + outputs + "row_number() OVER (ORDER BY " + order +
                  ") * 1048576 FROM (" + select + ")",
              std::string("COMMIT"), std::string("DETACH ans")})
            if (done) done = c->exec(sql);
        if (done) done = file.finish();
        if (done) done = file.place();
        if (!done) return state.SkipWithError(("the statement failed: " + done.reason()).c_str());
    }
}

// A change query run again and again, its two forms taking turns so that
// every run writes each record it changes anew.
void changeQuery(benchmark::State& state, std::string even, std::string odd, int n) {
    Tables::of(n);
    even = withSize(std::move(even), n);
    odd = withSize(std::move(odd), n);
    bool turn = false;
    for (auto _ : state) {
        if (!runQueryOnce((turn = !turn) ? odd : even, false)) return state.SkipWithError("the query failed");
    }
}

// The hand-written change: one UPDATE over the attached files in one
// transaction, its two forms taking turns like the query's.
void update(benchmark::State& state, std::string even, std::string odd, int n) {
    auto& t = Tables::of(n);
    bool turn = false;
    for (auto _ : state) {
        auto c = Connection::open(":memory:", Connection::Mode::CreateIfMissing).valueOr(nullptr);
        if (!c) return state.SkipWithError("no connection");
        host::Result<> done;
        for (const std::string& s :
             {"ATTACH '" + (t.dir / ("changes" + std::to_string(n) + ".db")).string() + "' AS o",
              "ATTACH '" + (t.dir / "rates.db").string() + "' AS r", std::string("BEGIN"),
              (turn = !turn) ? odd : even, std::string("COMMIT")})
            if (done) done = c->exec(s);
        if (!done) return state.SkipWithError(("the statement failed: " + done.reason()).c_str());
    }
}

// A plain loop over the .dbf's bytes: the Amount field of every record not
// deleted parsed and summed.
void dbaseLoop(benchmark::State& state, int n) {
    auto& t = Tables::of(n);
    const fs::path file = t.dir / ("orders" + std::to_string(n) + ".dbf");
    auto f = host::data::dbase::DbfFile::open(file);
    if (!f) return state.SkipWithError("the .dbf cannot be opened");
    const auto& h = f->header();
    const auto& amount = h.fields[2];
    for (auto _ : state) {
        int fd = ::open(file.c_str(), O_RDONLY);
        std::vector<char> buf(std::size_t(h.recordSize) * 4096);
        double sum = 0;
        std::uint32_t left = h.recordCount;
        ::lseek(fd, h.headerSize, SEEK_SET);
        while (left > 0) {
            const std::uint32_t take = std::min<std::uint32_t>(left, 4096);
            const ssize_t got = ::read(fd, buf.data(), std::size_t(take) * h.recordSize);
            if (got <= 0) break;
            for (std::uint32_t r = 0; r < take; ++r) {
                const char* rec = buf.data() + std::size_t(r) * h.recordSize;
                if (rec[0] == '*') continue;
                char text[32] = {};
                std::memcpy(text, rec + 1 + amount.offset, std::min<std::size_t>(amount.length, 31));
                sum += std::strtod(text, nullptr);
            }
            left -= take;
        }
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
}

const char* kCriterion = ":bench:orders | No | Amount | Paid\n | check | check | True";
const char* kJoin = ":bench:orders | No | Customer | Amount\n | check | _c | check\n:bench:customers | Id | Name\n | _c | check";
const char* kGroupSum = ":bench:orders | Customer | Amount\n | check | calc sum";
const char* kTotalSum = ":bench:orders | Amount\n | calc sum";

void registerAll(std::vector<zorbel_bench::Target>& targets) {
    using host::data::FieldDef;
    const std::vector<FieldDef> criterion = {{"No", {'I', 0}}, {"Amount", {'N', 0}}};
    const std::vector<FieldDef> join = {{"No", {'I', 0}}, {"Amount", {'N', 0}}, {"Name", {'A', 30}}};
    const std::vector<FieldDef> group = {{"Customer", {'S', 0}}, {"Sum of Amount", {'N', 0}}};
    const std::vector<FieldDef> total = {{"Sum of Amount", {'N', 0}}};
    struct Kind {
        const char* name;
        const char* text;
        std::vector<FieldDef> answer;
        const char* select;
        const char* order;
    };
    const Kind kinds[] = {
        {"Criterion", kCriterion, criterion,
         "SELECT DISTINCT c0 AS a0, c2 AS a1 FROM o.records WHERE c3 = 1", "a0, a1"},
        {"Join", kJoin, join,
         "SELECT DISTINCT r.c0 AS a0, r.c2 AS a1, NULLIF(k.c1, '') AS a2 FROM o.records r JOIN c.records k ON k.c0 = r.c1",
         "a0, a1, a2 COLLATE host"},
        {"GroupSum", kGroupSum, group, "SELECT c1 AS a0, SUM(c2) AS a1 FROM o.records GROUP BY c1", "a0, a1"},
        {"TotalSum", kTotalSum, total, "SELECT TOTAL(c2) AS a0 FROM o.records", "a0"},
    };
    for (int n : {100000, 1000000}) {
        const std::string size = n == 100000 ? "100k" : "1M";
        for (const Kind& k : kinds) {
            const std::string q = std::string("BM_Query") + k.name + "_" + size;
            const std::string s = std::string("BM_Statement") + k.name + "_" + size;
            benchmark::RegisterBenchmark(q.c_str(), query, std::string(k.text), n, false)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(s.c_str(), statement, k.answer, std::string(k.select), std::string(k.order), n)
                ->Unit(benchmark::kMillisecond);
            targets.push_back({q, s, 1.3});
        }
    }
    // Each order's Amount set to its customer's rate (or, every other run,
    // to the customer's other rate).
    const std::string change = ":bench:changes | Customer | Amount\nchangeto | _c | changeto _r\n:bench:rates | Id | ";
    const std::string handWritten = "UPDATE o.records SET c2 = (SELECT k.c%d FROM r.records k WHERE k.c0 = o.records.c1) "
                                    "WHERE EXISTS (SELECT 1 FROM r.records k WHERE k.c0 = o.records.c1)";
    auto column = [&](int c) {
        std::string s = handWritten;
        s.replace(s.find("%d"), 2, std::to_string(c));
        return s;
    };
    for (int n : {100000, 1000000}) {
        const std::string size = n == 100000 ? "100k" : "1M";
        benchmark::RegisterBenchmark(("BM_QueryChangeByElement_" + size).c_str(), changeQuery, change + "Rate\n | _c | _r",
                                     change + "Other\n | _c | _r", n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_UpdateByElement_" + size).c_str(), update, column(1), column(2), n)
            ->Unit(benchmark::kMillisecond);
        targets.push_back({"BM_QueryChangeByElement_" + size, "BM_UpdateByElement_" + size, 1.3});
    }
    const int n = 1000000;
    benchmark::RegisterBenchmark("BM_DbaseSum_1M", query, std::string(":bench:orders.dbf | Amount\n | calc sum"), n, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DbaseLoop_1M", dbaseLoop, n)->Unit(benchmark::kMillisecond);
    targets.push_back({"BM_DbaseSum_1M", "BM_DbaseLoop_1M", 4});
    benchmark::RegisterBenchmark("BM_DbaseJoin_1M", query,
                                 std::string(":bench:orders.dbf | No | Customer | Amount\n | check | _c | check\n"
                                             ":bench:customers | Id | Name\n | _c | check"),
                                 n, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HostJoin_1M", query, std::string(kJoin), n, true)->Unit(benchmark::kMillisecond);
    targets.push_back({"BM_DbaseJoin_1M", "BM_HostJoin_1M", 2});
    for (const Kind& k : kinds)
        targets.push_back({std::string("BM_Query") + k.name + "_1M", std::string("BM_Query") + k.name + "_100k", 11});
}

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

struct PeakRun {
    const char* name;
    std::string text;
};
const PeakRun kPeakRuns[] = {{"criterion", kCriterion},
                             {"join", kJoin},
                             {"group sum", kGroupSum},
                             {"total sum", kTotalSum},
                             {"sum over a .dbf", ":bench:orders.dbf | Amount\n | calc sum"},
                             {"join of a .dbf with a .db", ":bench:orders.dbf | No | Customer | Amount\n | check | _c | check\n"
                                                           ":bench:customers | Id | Name\n | _c | check"}};

// In a program of its own (this one, started again): query `which` once on
// the tables in `dir`, printing its peak resident size above the size
// before it, in KiB.
int peakChild(int which, const std::string& dir) {
    host::data::Aliases aliases;
    aliases.setBase(dir);
    aliases.addAlias("bench", "Standard", dir);
    host::data::HostNames names(aliases);
    auto q = host::query::Query::parse(withSize(kPeakRuns[which].text, 1000000));
    if (!q) return 1;
    q->answerTo(fs::path(dir) / "answer.db");
    const long idle = statusKiB("VmRSS:");
    if (!q->executeQBE(names)) return 1;
    std::printf("%ld\n", statusKiB("VmHWM:") - idle);
    return 0;
}

// Each 1M query once more, each in a fresh program, for its peak memory.
void printPeakMemory(const char* self) {
    auto& t = Tables::of(1000000);
    std::printf("\n%-32s %14s %10s\n", "1M-record query", "peak above idle", "target");
    for (std::size_t i = 0; i < std::size(kPeakRuns); ++i) {
        const std::string command = std::string(self) + " --peak " + std::to_string(i) + " " + t.dir.string();
        long kib = -1;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
            ::pclose(p);
        }
        const double mb = kib / 1024.0;
        std::printf("%-32s %11.1f MB %7d MB  %s\n", kPeakRuns[i].name, mb, 64, kib < 0 ? "FAILED" : mb <= 64 ? "ok" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return peakChild(std::atoi(argv[2]), argv[3]);
    // --no-memory leaves out the peak memory runs.
    const bool memory = !zorbel_bench::takeFlag(argc, argv, "--no-memory");
    std::vector<zorbel_bench::Target> targets;
    registerAll(targets);
    const int done = zorbel_bench::runWithRatios(argc, argv, targets);
    if (memory) printPeakMemory(fs::read_symlink("/proc/self/exe").c_str());
    return done;
}
