// The directory listing into the keyed fselect, against a baseline that does
// the least a listing into SQLite can do: readdir + fnmatch, then DELETE and
// one prepared INSERT per name, all in one transaction, into a table keyed on
// the name.
#include <dirent.h>
#include <fnmatch.h>
#include <sqlite3.h>

#include <memory>

#include "bench/fixture.h"
#include "bench/ratios.h"
#include "host/data/filesystem.h"
#include "host/data/table.h"

namespace {

using namespace host::data;
using zorbel_bench::Workspace;

constexpr const char* kTable = ":bench:zorl\\fselect";

// The launcher's fselect: made by a listing that matches nothing, then keyed.
std::optional<Table> openFselect(std::string* why) {
    Workspace& w = Workspace::get();
    std::filesystem::path file = w.root() / "zorl" / "fselect.db";
    if (!std::filesystem::exists(file)) {
        HostNames names(w.aliases());
        if (!enumFileList(names, ":bench:zorl\\*.nothing", kTable, why)) return std::nullopt;
        auto t = Table::open(file, why);
        if (!t || !t->index({"Name"}, why)) return std::nullopt;
    }
    return Table::open(file, why);
}

// As the directory chooser does it: empty fselect, list the mask into it.
void hostListing(benchmark::State& state, int count, std::string pattern) {
    Workspace& w = Workspace::get();
    const std::string mask = w.folder(count) + pattern;
    std::string why;
    auto table = openFselect(&why);
    if (!table) return state.SkipWithError(why.c_str());
    HostNames names(w.aliases());
    for (auto _ : state) {
        if (!table->empty(&why) || !enumFileList(names, mask, kTable, &why)) return state.SkipWithError(why.c_str());
    }
    state.counters["files"] = static_cast<double>(table->nRecords());
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

void baselineListing(benchmark::State& state, int count, std::string pattern) {
    Workspace& w = Workspace::get();
    w.folder(count);
    const std::string folder = (w.root() / ("f" + std::to_string(count))).string();
    sqlite3* raw = nullptr;
    sqlite3_open((w.root() / "zorl" / "baseline.db").c_str(), &raw);  // beside fselect
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    sqlite3_exec(raw, "CREATE TABLE IF NOT EXISTS fselect(name TEXT PRIMARY KEY)", nullptr, nullptr, nullptr);
    long rows = 0;
    for (auto _ : state) {
        sqlite3_exec(raw, "BEGIN IMMEDIATE; DELETE FROM fselect", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO fselect(name) VALUES(?)", -1, &s, nullptr);
        std::unique_ptr<sqlite3_stmt, StmtFinalizer> ins(s);
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
        rows = 0;
        while (dirent* e = readdir(dir.get())) {
            if (e->d_type != DT_REG || fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
            sqlite3_bind_text(s, 1, e->d_name, -1, SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
            ++rows;
        }
        ins.reset();
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.counters["files"] = static_cast<double>(rows);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<zorbel_bench::Target> targets;
    for (int count : {1000, 10000, 100000}) {
        for (std::string pattern : {"*.*", "*.f?l"}) {
            const std::string suffix = std::to_string(count) + "/" + pattern;
            const double minTime = count >= 100000 ? 3.0 : 1.0;
            benchmark::RegisterBenchmark(("listing/" + suffix).c_str(), hostListing, count, pattern)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(minTime);
            benchmark::RegisterBenchmark(("baseline_listing/" + suffix).c_str(), baselineListing, count, pattern)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(minTime);
            double atMost = count == 100000 ? 0.75 : (count == 1000 ? 1.5 : 0);
            targets.push_back({"listing/" + suffix, "baseline_listing/" + suffix, atMost});
        }
    }
    return zorbel_bench::runWithRatios(argc, argv, targets);
}
