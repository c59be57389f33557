// Users' scripts against their baselines in the same run: a TCursor scan of
// 100,000 and 1,000,000 keyed records reading two fields each, against the
// batch read of the same records (Cursor::records) and against a prepared
// SQLite statement stepped to the end over the same file; the same scan on
// the Cursor alone, and from Lua through host.tcursor; and playing an empty
// script (file read, sandbox set up, run, torn down), against a bare
// lua_State opened and closed. After the runs, each 1M scan once more in a
// program of its own (this one, started again), for its peak memory above
// the program's idle size.
#include <lua.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "bench/fixture.h"
#include "bench/ratios.h"
#include "host/data/aliases.h"
#include "host/data/cursor.h"
#include "host/data/tcursor.h"
#include "host/ui/desktop.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"

namespace {

using namespace host;
using namespace host::data;
using zorbel_bench::Workspace;

constexpr int kSizes[] = {100000, 1000000};

std::string ordersName(int rows) { return "orders" + std::to_string(rows); }

std::string scanScript(int rows) {
    return "local c = host.tcursor(':bench:" + ordersName(rows) +
           "')\n"
           "local sum, paid = 0, 0\n"
           "for r in c:records() do\n"
           "  local f = r.fields\n"
           "  sum = sum + f.Amount\n"
           "  if f.Paid then paid = paid + 1 end\n"
           "end\n"
           "return sum\n";
}

// orders<rows>.db with keyed records of four fields, and its scan script
// scan<rows>.ssl, in `dir`; gives why it could not be made.
std::string makeOrders(const std::filesystem::path& dir, int rows) {
    const std::filesystem::path file = dir / (ordersName(rows) + ".db");
    auto t = Table::create(file, {{"Order", *FieldType::parse("I")}, {"Customer", *FieldType::parse("S")},
                                  {"Amount", *FieldType::parse("N")}, {"Paid", *FieldType::parse("L")}});
    host::Result<> made = t ? t->index({"Order"}) : host::Result<>(t.failure());
    if (!made) return made.reason();
    t = host::fail("closed");
    // Filled in one statement as the table stores its records (one
    // transaction; a write per record through a cursor takes minutes).
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    char* err = nullptr;
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(rows) +
                             ") INSERT INTO records SELECT i, (i - 1) % 500, (i - 1) * 0.25, (i - 1) % 3 = 0 FROM n";
    sqlite3_exec(db, fill.c_str(), nullptr, nullptr, &err);
    std::string error = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    std::ofstream(dir / ("scan" + std::to_string(rows) + ".ssl")) << scanScript(rows);
    return error;
}

// The tables and the scripts.
struct Fixture {
    std::map<int, std::filesystem::path> orders;
    // Empty when the table was set up, otherwise the reason. The three scans look here first and
    // report it through SkipWithError instead of running.
    std::string error;
    // Declared before rt, which is given a pointer to it: members are destroyed in reverse order,
    // so the desktop outlives the runtime.
    QuietDesktop desktop{"nein", "nein"};
    std::unique_ptr<ui::Runtime> rt;

    // The static is built on the first call and shared by the benchmarks after that. They call
    // this before their timed loops, so making the table is not measured.
    static Fixture& get() {
        static Fixture f;
        return f;
    }

private:
    Fixture() {
        Workspace& w = Workspace::get();
        for (int rows : kSizes) {
            orders[rows] = w.root() / (ordersName(rows) + ".db");
            error = makeOrders(w.root(), rows);
            if (!error.empty()) return;
        }
        std::ofstream(w.root() / "empty.ssl") << "";
        rt = std::make_unique<ui::Runtime>(w.aliases());
        rt->setDesktop(&desktop);
    }
};

void batchRead(benchmark::State& state, int rows) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    auto c = Cursor::open(f.orders[rows]);
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const Record& r : c->records(1, rows).valueOr({})) {
            sum += r[2].asNumber();
            benchmark::DoNotOptimize(r[3]);
        }
    }
    state.counters["sum"] = sum;
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The same two fields of every record in key order by one prepared
// statement, stepped to the end and reset for the next run; on a
// connection set up as the host's are (no mutex, the same page cache).
void stepLoop(benchmark::State& state, int rows) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    sqlite3* raw = nullptr;
    sqlite3_open_v2(f.orders[rows].c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    sqlite3_exec(raw, "PRAGMA cache_size = -4096", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT c2, c3 FROM records ORDER BY c0", -1, &s, nullptr);
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> q(s);
    double sum = 0;
    long paid = 0;
    for (auto _ : state) {
        sum = 0;
        paid = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sum += sqlite3_column_double(s, 0);
            paid += sqlite3_column_int64(s, 1) != 0;
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(paid);
    }
    state.counters["sum"] = sum;
}

// Steps the TCursor over every record, summing Amount and counting Paid.
double tcursorSum(TCursor& tc, long* rows) {
    double sum = 0;
    *rows = 0;
    for (bool more = tc.home().ok(); more; more = tc.next().ok()) {
        sum += tc.field("Amount")->asNumber();
        benchmark::DoNotOptimize(tc.field("Paid"));
        ++*rows;
    }
    return sum;
}

void tcursorScan(benchmark::State& state, int rows) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    TCursor tc;
    if (auto opened = tc.open(f.orders[rows]); !opened) return state.SkipWithError(opened.reason().c_str());
    double sum = 0;
    long seen = 0;
    for (auto _ : state) sum = tcursorSum(tc, &seen);
    state.counters["sum"] = sum;
    state.counters["rows"] = static_cast<double>(seen);
}

// The same scan on the Cursor under the TCursor, fields by index: what the
// cursor's rows cost without the TCursor's names and edit buffer.
void cursorScan(benchmark::State& state, int rows) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    auto c = Cursor::open(f.orders[rows]);
    if (!c) return state.SkipWithError(c.reason().c_str());
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (bool more = c->home(); more; more = c->next()) {
            sum += c->fieldValue(2).asNumber();
            benchmark::DoNotOptimize(c->fieldValue(3));
        }
    }
    state.counters["sum"] = sum;
}

void luaScan(benchmark::State& state, int rows) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    Value sum;
    for (auto _ : state) {
        auto r = f.rt->playScript(":bench:scan" + std::to_string(rows));
        if (!r) return state.SkipWithError(r.reason().c_str());
        sum = *r;
    }
    state.counters["sum"] = sum.kind() == Value::Kind::Number ? sum.asNumber() : -1;
}

void playEmpty(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state) {
        auto r = f.rt->playScript(":bench:empty");
        if (!r) return state.SkipWithError(r.reason().c_str());
    }
}

void bareLuaState(benchmark::State& state) {
    for (auto _ : state) {
        // No standard library is opened in this state, so it is the floor that playEmpty is
        // measured against.
        lua_State* L = luaL_newstate();
        benchmark::DoNotOptimize(L);
        lua_close(L);
    }
}

long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// In a program of its own: the 1M scan `which` ("lua" or "tcursor") once on
// the table in `dir`, printing its peak resident size above the size of the
// program before it (the runtime up, the table not yet open), in KiB.
int peakChild(const std::string& which, const std::string& dir) {
    Aliases aliases;
    aliases.setBase(dir);
    aliases.addAlias("bench", "Standard", dir);
    QuietDesktop desktop{"nein", "nein"};
    ui::Runtime rt(aliases);
    rt.setDesktop(&desktop);
    const long idle = statusKiB("VmRSS:");
    if (which == "lua") {
        if (!rt.playScript(":bench:scan1000000")) return 1;
    } else {
        TCursor tc;
        if (!tc.open(std::filesystem::path(dir) / (ordersName(1000000) + ".db"))) return 1;
        long rows = 0;
        tcursorSum(tc, &rows);
        if (rows == 0) return 1;
    }
    std::printf("%ld\n", statusKiB("VmHWM:") - idle);
    return 0;
}

void printPeakMemory(const char* self) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return;
    constexpr double kTargetMb = 16;
    std::printf("\n%-32s %16s %10s\n", "1M-record scan", "peak above idle", "target");
    for (const char* which : {"lua", "tcursor"}) {
        const std::string command =
            std::string(self) + " --peak " + which + " " + Workspace::get().root().string();
        long kib = -1;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
            ::pclose(p);
        }
        const double mb = kib / 1024.0;
        std::printf("%-32s %13.1f MB %7.0f MB  %s\n", which, mb, kTargetMb,
                    kib < 0 ? "FAILED" : mb <= kTargetMb ? "ok" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return peakChild(argv[2], argv[3]);
    // --no-memory leaves out the peak memory runs.
    const bool memory = !zorbel_bench::takeFlag(argc, argv, "--no-memory");
    std::vector<zorbel_bench::Target> targets;
    for (int rows : kSizes) {
        const std::string n = "/" + std::to_string(rows);
        using Run = void (*)(benchmark::State&, int);
        const std::pair<const char*, Run> runs[] = {
            {"batch_read", batchRead},     {"step_loop", stepLoop}, {"cursor_scan", cursorScan},
            {"tcursor_scan", tcursorScan}, {"lua_scan", luaScan}};
        for (const auto& run : runs)
            benchmark::RegisterBenchmark((run.first + n).c_str(), run.second, rows)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        targets.push_back({"tcursor_scan" + n, "batch_read" + n, 3.0});
        targets.push_back({"lua_scan" + n, "tcursor_scan" + n, 1.5});
        targets.push_back({"tcursor_scan" + n, "step_loop" + n, 1.5});
        targets.push_back({"lua_scan" + n, "step_loop" + n, 2.5});
        targets.push_back({"cursor_scan" + n, "step_loop" + n, 0});  // no target of its own
    }
    // Ten times the records, at most eleven times the time.
    for (const char* name : {"tcursor_scan", "lua_scan"})
        targets.push_back({std::string(name) + "/1000000", std::string(name) + "/100000", 11.0});
    benchmark::RegisterBenchmark("play_empty_script", playEmpty)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("bare_lua_state", bareLuaState)->Unit(benchmark::kMicrosecond)->UseRealTime();
    targets.push_back({"play_empty_script", "bare_lua_state", 20.0});
    const int done = zorbel_bench::runWithRatios(argc, argv, targets);
    if (memory) printPeakMemory(std::filesystem::read_symlink("/proc/self/exe").c_str());
    return done;
}
