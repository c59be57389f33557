// Reading the keyed fselect back and type-ahead search in it, 100,000 rows,
// against plain SQLite on a table of the same names: a prepared SELECT in
// key order, and a prepared index seek. The fselect's own rows stepped by
// plain SQLite (no target) tell what its stored form costs apart from the
// host's records made of them.
#include <sqlite3.h>

#include <memory>

#include "bench/fixture.h"
#include "bench/ratios.h"
#include "host/data/cursor.h"
#include "host/data/tcursor.h"
#include "host/data/filesystem.h"

namespace {

using namespace host;
using namespace host::data;
using zorbel_bench::Workspace;

// Picks the bench folder to list and bounds the reads below. The benchmark names in main spell the
// number out as text, so a change here has to be made there too.
constexpr int kRows = 100000;

// Closing a null handle does nothing, and sqlite3_close_v2 puts off the real close until the last
// statement on the connection is finalized.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The keyed fselect holding the listing of the 100,000 files, and a plain
// SQLite table keyed on the same names.
struct Tables {
    std::filesystem::path fselect;
    std::unique_ptr<sqlite3, DbCloser> plain;
    // Empty when the set-up worked. Each benchmark checks it first, because after a failure plain
    // is still null.
    std::string error;

    // Built on the first call, which every benchmark makes before its timed loop, so the set-up
    // isn't measured; later calls share the same tables.
    static Tables& get() {
        static Tables t;
        return t;
    }

private:
    Tables() {
        Workspace& w = Workspace::get();
        HostNames names(w.aliases());
        fselect = w.root() / "zorl" / "fselect.db";
        const std::string table = ":bench:zorl\\fselect";
        // The first listing, by a pattern for names ending in .nothing, comes before the open so
        // that there is a table to key on Name. The 100,000 rows are listed only after that, into
        // a table that already has its index.
        auto made = [&]() -> host::Result<> {
            HOST_TRY(enumFileList(names, ":bench:zorl\\*.nothing", table));
            auto t = Table::open(fselect);
            HOST_TRY(t);
            HOST_TRY(t->index({"Name"}));
            return enumFileList(names, w.folder(kRows) + "*.*", table);
        }();
        if (!made) {
            error = made.reason();
            return;
        }

        sqlite3* raw = nullptr;
        sqlite3_open((w.root() / "plain.db").c_str(), &raw);
        plain.reset(raw);
        // WITHOUT ROWID stores the rows in the primary key's own tree, so a scan or seek by name
        // needs no second lookup. BEGIN puts all inserts into one transaction instead of
        // committing each row.
        sqlite3_exec(raw, "CREATE TABLE t(name TEXT PRIMARY KEY) WITHOUT ROWID; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO t(name) VALUES(?)", -1, &s, nullptr);
        std::unique_ptr<sqlite3_stmt, StmtFinalizer> ins(s);
        auto c = Cursor::open(fselect);
        // The names are read from the fselect itself, not from the folder, so both sides hold the
        // same ones.
        for (const auto& r : c->records(1, kRows).valueOr({})) {
            // SQLITE_TRANSIENT has SQLite copy the name during the bind, so the string may end
            // with this statement, before the step uses it.
            sqlite3_bind_text(s, 1, r[0].asString().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        ins.reset();
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// The cursor is opened once, outside the timing. A pass covers making the records of all rows and
// freeing them again.
void readBack(benchmark::State& state) {
    Tables& t = Tables::get();
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    auto c = Cursor::open(t.fselect);
    if (!c) return state.SkipWithError(c.reason().c_str());
    std::size_t rows = 0;
    for (auto _ : state) {
        auto all = c->records(1, kRows);
        rows = all ? all->size() : 0;
        benchmark::DoNotOptimize(all);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Each name is copied into a string of its own, so that the baseline also pays for handing the
// rows over and not just for stepping through them.
void baselineReadBack(benchmark::State& state) {
    Tables& t = Tables::get();
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(t.plain.get(), "SELECT name FROM t ORDER BY name", -1, &s, nullptr);
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> q(s);
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> all;
        while (sqlite3_step(s) == SQLITE_ROW)
            all.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
        // Rewinds the statement, so the next pass starts at the first name again without a new
        // prepare.
        sqlite3_reset(s);
        rows = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The fselect's names in key order as the baseline reads its table: what
// the sort key stored beside each name costs the scan, without the host's
// records.
void scanFileList(benchmark::State& state) {
    Tables& t = Tables::get();
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(t.fselect.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Takes the handle before the result is checked, since SQLite can hand one back even when the
    // open fails, and it must still be closed.
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    if (opened != SQLITE_OK) return state.SkipWithError("the fselect does not open");
    sqlite3_stmt* s = nullptr;
    // Names with an equal c0_key are put in order by c0 itself.
    sqlite3_prepare_v2(raw, "SELECT c0 FROM records ORDER BY c0_key, c0", -1, &s, nullptr);
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> q(s);
    if (!s) return state.SkipWithError(sqlite3_errmsg(raw));
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> all;
        while (sqlite3_step(s) == SQLITE_ROW)
            all.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
        sqlite3_reset(s);
        rows = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Type-ahead as the file list does it: the typed letter followed by "..".
void typeAhead(benchmark::State& state, std::string pattern) {
    Tables& t = Tables::get();
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    TCursor tc;
    if (auto opened = tc.open(t.fselect); !opened) return state.SkipWithError(opened.reason().c_str());
    bool found = false;
    // Only whether the search succeeded is kept; the counter shows it as 1 or 0, which tells a
    // match run from a no-match run.
    for (auto _ : state) {
        found = tc.locatePattern("Name", pattern).ok();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
}

// Finds the first name at or after the letter without checking that it begins with it. With "J"
// and no such name, the seek lands on the next name in byte order, if there is one.
void baselineSeek(benchmark::State& state, std::string letter) {
    Tables& t = Tables::get();
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(t.plain.get(), "SELECT name FROM t WHERE name >= ? ORDER BY name LIMIT 1", -1, &s, nullptr);
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> q(s);
    std::string name;
    for (auto _ : state) {
        // SQLITE_STATIC makes no copy; that holds because letter is the function's own parameter
        // and outlives the statement.
        sqlite3_bind_text(s, 1, letter.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW) name.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        // After one row the statement is still active, and SQLite refuses a new bind until it is
        // reset.
        sqlite3_reset(s);
        benchmark::DoNotOptimize(name.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // UseRealTime goes by wall clock rather than processor time, so waiting on the disk counts as
    // well.
    benchmark::RegisterBenchmark("read_back/100000", readBack)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("baseline_read_back/100000", baselineReadBack)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("scan_fselect/100000", scanFileList)->Unit(benchmark::kMillisecond)->UseRealTime();
    // "F" begins many names; no name begins with "J".
    benchmark::RegisterBenchmark("type_ahead/match", typeAhead, std::string("F.."))->UseRealTime();
    benchmark::RegisterBenchmark("type_ahead/no_match", typeAhead, std::string("J.."))->UseRealTime();
    benchmark::RegisterBenchmark("baseline_seek/match", baselineSeek, std::string("F"))->UseRealTime();
    benchmark::RegisterBenchmark("baseline_seek/no_match", baselineSeek, std::string("J"))->UseRealTime();
    // The pairs refer to benchmarks by the names registered above, so a rename must be made in
    // both places. The scan has 0 because it has no target.
    return zorbel_bench::runWithRatios(argc, argv,
                                       {{"read_back/100000", "baseline_read_back/100000", 1.3},
                                        {"scan_fselect/100000", "baseline_read_back/100000", 0},
                                        {"type_ahead/match", "baseline_seek/match", 3.0},
                                        {"type_ahead/no_match", "baseline_seek/no_match", 3.0}});
}
