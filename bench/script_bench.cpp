// Users' scripts against their baselines in the same run: a TCursor scan of
// 100,000 records reading two fields each, against the batch read of the
// same records (Cursor::records); the same scan from Lua through
// host.tcursor, against the C++ scan; and playing an empty script (file
// read, sandbox set up, run, torn down), against a bare lua_State opened
// and closed.
#include <lua.hpp>
#include <sqlite3.h>

#include <fstream>

#include "bench/fixture.h"
#include "bench/ratios.h"
#include "host/data/cursor.h"
#include "host/data/tcursor.h"
#include "host/ui/desktop.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"

namespace {

using namespace host;
using namespace host::data;
using zorbel_bench::Workspace;

// batchRead asks for this many records. The INSERT in Fixture and the benchmark names spell 100000
// out themselves, so a change here has to be made there too.
constexpr int kRows = 100000;

// orders.db with 100,000 keyed records of four fields, and the scripts.
struct Fixture {
    std::filesystem::path orders;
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
        orders = w.root() / "orders.db";
        auto t = Table::create(orders,
                               {{"Order", *FieldType::parse("I")}, {"Customer", *FieldType::parse("S")},
                                {"Amount", *FieldType::parse("N")}, {"Paid", *FieldType::parse("L")}});
        host::Result<> made = t ? t->index({"Order"}) : host::Result<>(t.failure());
        if (!made) {
            error = made.reason();
            return;
        }
        // Assigning a failure destroys the Table held in t before the separate SQLite connection
        // below opens the same file.
        t = host::fail("closed");
        // Filled in one statement as the table stores its records (one
        // transaction; a write per record through a cursor takes minutes).
        sqlite3* db = nullptr;
        sqlite3_open(orders.c_str(), &db);
        char* err = nullptr;
        // The recursion stops at i = 100000. Row 4 gets Order 4, Customer 3, Amount 0.75 and Paid
        // 1, as 3 % 3 = 0; row 5 gets 5, 4, 1.0 and 0. The amounts add up to 0.25 * 4,999,950,000
        // = 1,249,987,500, which a double holds exactly, so the sum counters of the three scans
        // can be compared with it.
        sqlite3_exec(db,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                     "INSERT INTO records SELECT i, (i - 1) % 500, (i - 1) * 0.25, (i - 1) % 3 = 0 FROM n",
                     nullptr, nullptr, &err);
        // SQLite leaves err null on success. The message is copied before it is freed, and freeing
        // null does nothing.
        if (err) error = err;
        sqlite3_free(err);
        sqlite3_close(db);
        std::ofstream(w.root() / "empty.ssl") << "";
        // Touches the same two fields as tcursorScan and returns the sum, which playScript hands
        // back to luaScan for its counter.
        std::ofstream(w.root() / "scan.ssl") << "local c = host.tcursor(':bench:orders')\n"
                                                "local sum, paid = 0, 0\n"
                                                "for r in c:records() do\n"
                                                "  local f = r.fields\n"
                                                "  sum = sum + f.Amount\n"
                                                "  if f.Paid then paid = paid + 1 end\n"
                                                "end\n"
                                                "return sum\n";
        rt = std::make_unique<ui::Runtime>(w.aliases());
        rt->setDesktop(&desktop);
    }
};

void batchRead(benchmark::State& state) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    auto c = Cursor::open(f.orders);
    double sum = 0;
    for (auto _ : state) {
        // Starts again in each iteration, so the counter shows the sum of one pass and not a
        // multiple that depends on the iteration count.
        sum = 0;
        // Fields are read by position here, 2 for Amount and 3 for Paid. A failed read gives an
        // empty list and shows as a sum of 0.
        for (const Record& r : c->records(1, kRows).valueOr({})) {
            sum += r[2].asNumber();
            benchmark::DoNotOptimize(r[3]);
        }
    }
    state.counters["sum"] = sum;
}

void tcursorScan(benchmark::State& state) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    TCursor tc;
    if (auto opened = tc.open(f.orders); !opened) return state.SkipWithError(opened.reason().c_str());
    double sum = 0;
    long rows = 0;
    for (auto _ : state) {
        sum = 0;
        rows = 0;
        // home and next report failure when there is no record to stand on, which ends the loop.
        // An error midway ends it too, so the rows counter tells how far the scan came.
        for (bool more = tc.home().ok(); more; more = tc.next().ok()) {
            sum += tc.field("Amount")->asNumber();
            benchmark::DoNotOptimize(tc.field("Paid"));
            ++rows;
        }
    }
    state.counters["sum"] = sum;
    state.counters["rows"] = static_cast<double>(rows);
}

void luaScan(benchmark::State& state) {
    Fixture& f = Fixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    Value sum;
    for (auto _ : state) {
        // Times the whole play of the script, including its opening of the cursor, which
        // tcursorScan does once before its loop.
        auto r = f.rt->playScript(":bench:scan");
        if (!r) return state.SkipWithError(r.reason().c_str());
        sum = *r;
    }
    // No amount is negative, so -1 can't be mistaken for a real sum; it marks a script result that
    // is not a number.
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("batch_read/100000", batchRead)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("tcursor_scan/100000", tcursorScan)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("lua_scan/100000", luaScan)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("play_empty_script", playEmpty)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("bare_lua_state", bareLuaState)->Unit(benchmark::kMicrosecond)->UseRealTime();
    // Each entry names a benchmark, the one it is measured against and the highest ratio of their
    // times, so tcursor_scan may take 3 times as long as batch_read. The names have to match the
    // registered ones exactly.
    return zorbel_bench::runWithRatios(argc, argv,
                                       {{"tcursor_scan/100000", "batch_read/100000", 3.0},
                                        {"lua_scan/100000", "tcursor_scan/100000", 1.5},
                                        {"play_empty_script", "bare_lua_state", 20.0}});
}
