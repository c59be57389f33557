// The directory listing into the keyed fselect, as the directory chooser
// does it (empty fselect, then list the mask into it), against two plain
// SQLite listings in the same run: the best one (readdir + fnmatch, the
// names sorted in the host's order, then DELETE and INSERTs of 64 rows each
// into a WITHOUT ROWID table keyed on the name with the host's collation
// registered the same way, all in one transaction) and the simple one (one
// prepared INSERT per name in the order readdir gives, into a table keyed on
// the name). The peak memory of listing 1,000,000 names is measured in a
// child process of its own and printed.
#include <dirent.h>
#include <fnmatch.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/fixture.h"
#include "bench/ratios.h"
#include "host/data/connection.h"
#include "host/data/filesystem.h"
#include "host/data/table.h"

namespace {

using namespace host::data;
using zorbel_bench::Workspace;

// Main registers three timed functions for each pair of file count and pattern, and the reporter
// pairs their times by name, so the names in the targets must match the registered ones. Each
// timed function asks Workspace for its folder before its loop, works on a database file of its
// own, and refills one table on each iteration. The peak memory run starts this same executable
// again with a flag; main then takes the child path, which sets up its own aliases for the given
// root and writes one number for the parent to read from the pipe.
constexpr const char* kTable = ":bench:zorl\\fselect";

// The launcher's fselect: made by a listing that matches nothing, then keyed.
host::Result<Table> openFselect(const Aliases& aliases, const std::filesystem::path& root) {
    std::filesystem::path file = root / "zorl" / "fselect.db";
    if (!std::filesystem::exists(file)) {
        HostNames names(aliases);
        HOST_TRY(enumFileList(names, ":bench:zorl\\*.nothing", kTable));
        // Lives only in this block, so the handle that adds the key is gone before the table is
        // opened again below.
        auto t = Table::open(file);
        HOST_TRY(t);
        HOST_TRY(t->index({"Name"}));
    }
    return Table::open(file);
}

void hostListing(benchmark::State& state, int count, std::string pattern) {
    Workspace& w = Workspace::get();
    // The pattern is appended as it stands, so the folder's text has to end in its separator.
    const std::string mask = w.folder(count) + pattern;
    auto table = openFselect(w.aliases(), w.root());
    if (!table) return state.SkipWithError(table.reason().c_str());
    HostNames names(w.aliases());
    for (auto _ : state) {
        // Emptying is timed too, as the DELETE is in both baselines; from the second iteration on
        // it removes the rows of the one before.
        host::Result<> listed = table->empty();
        if (listed) listed = enumFileList(names, mask, kTable);
        if (!listed) return state.SkipWithError(listed.reason().c_str());
    }
    // Read after the loop, so the count costs no measured time and shows what the last iteration
    // left.
    state.counters["files"] = static_cast<double>(table->nRecords());
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

void simpleBaseline(benchmark::State& state, int count, std::string pattern) {
    Workspace& w = Workspace::get();
    // Called for the folder itself; readdir needs the plain path built below, which ends in f1000
    // for a count of 1000.
    w.folder(count);
    const std::string folder = (w.root() / ("f" + std::to_string(count))).string();
    sqlite3* raw = nullptr;
    sqlite3_open((w.root() / "zorl" / "baseline.db").c_str(), &raw);  // beside fselect
    // sqlite3_open can hand back a handle even when it fails, so it is owned from here whatever
    // the outcome.
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    // With a rowid table the text key is a separate index, so each name is written to two b-trees.
    sqlite3_exec(raw, "CREATE TABLE IF NOT EXISTS fselect(name TEXT PRIMARY KEY)", nullptr, nullptr, nullptr);
    long rows = 0;
    for (auto _ : state) {
        // One transaction spans the DELETE and the INSERTs; otherwise each row would be committed
        // on its own.
        sqlite3_exec(raw, "BEGIN IMMEDIATE; DELETE FROM fselect", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO fselect(name) VALUES(?)", -1, &s, nullptr);
        std::unique_ptr<sqlite3_stmt, StmtFinalizer> ins(s);
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
        rows = 0;
        while (dirent* e = readdir(dir.get())) {
            // The type test also drops "." and "..", which "*.*" would match. Case is folded, so
            // "*.f?l" takes a name like A.FIL.
            if (e->d_type != DT_REG || fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
            // Bound without a copy: d_name stays valid until the next readdir, and the step below
            // runs before that.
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

void bestBaseline(benchmark::State& state, int count, std::string pattern) {
    Workspace& w = Workspace::get();
    w.folder(count);
    const std::string folder = (w.root() / ("f" + std::to_string(count))).string();
    auto opened = Connection::open(w.root() / "zorl" / "best.db", Connection::Mode::CreateIfMissing);
    if (!opened) return state.SkipWithError(opened.reason().c_str());
    auto c = std::move(opened).value();
    // WITHOUT ROWID keeps the rows in the key's own b-tree, so names arriving in the collation's
    // order are added at its end.
    c->exec("CREATE TABLE IF NOT EXISTS fselect(name TEXT COLLATE host PRIMARY KEY) WITHOUT ROWID").discard();
    constexpr int kBatch = 64;
    std::string batchSql = "INSERT INTO fselect(name) VALUES (?)";
    // The text starts with one placeholder and the loop adds 63, giving the 64 that each batch
    // binds.
    for (int i = 1; i < kBatch; ++i) batchSql += ", (?)";
    long rows = 0;
    for (auto _ : state) {
        std::vector<std::string> names;
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
        while (dirent* e = readdir(dir.get()))
            if (e->d_type == DT_REG && fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) == 0) names.emplace_back(e->d_name);
        // Uses the key's order; a different one would still give the same rows but lose the
        // benefit of appending.
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return hostCompare(a, b) < 0; });
        c->exec("BEGIN IMMEDIATE; DELETE FROM fselect").discard();
        // Shared by both loops: with 1000 names, 15 batches take 960 and the single-row statement
        // adds the last 40.
        std::size_t r = 0;
        {
            Stmt q = c->prepare(batchSql).value();
            for (; r + kBatch <= names.size(); r += kBatch) {
                for (int i = 0; i < kBatch; ++i) q.bindTextNoCopy(i + 1, names[r + i]);
                q.step().discard();
                q.reset();
            }
        }
        Stmt one = c->prepare("INSERT INTO fselect(name) VALUES (?)").value();
        for (; r < names.size(); ++r) {
            one.bindTextNoCopy(1, names[r]);
            one.step().discard();
            one.reset();
        }
        // Lets go of the statement before COMMIT, as the end of the block above does for q.
        one = Stmt();
        c->exec("COMMIT").discard();
        rows = static_cast<long>(names.size());
    }
    state.counters["files"] = static_cast<double>(rows);
}

// The child: lists the folder of a million files into a new fselect and
// prints its peak resident memory in KiB.
int rssChild(const std::filesystem::path& root) {
    Aliases aliases;
    aliases.setBase(root);
    aliases.addAlias("bench", "Standard", root.string());
    auto table = openFselect(aliases, root);
    HostNames names(aliases);
    // Carries a failed open into the same check as a failed listing.
    host::Result<> listed = table ? table->empty() : host::Result<>(table.failure());
    if (listed) listed = enumFileList(names, ":bench:f1000000\\*.*", kTable);
    if (!listed) {
        // Goes to stderr because the parent parses stdout; with no number there, its fscanf fails
        // and the benchmark reports an error.
        std::fprintf(stderr, "%s\n", listed.reason().c_str());
        return 1;
    }
    rusage u{};
    // The peak covers the whole life of the process, which is why the listing gets a fresh one.
    getrusage(RUSAGE_SELF, &u);
    std::printf("%ld\n", u.ru_maxrss);
    return 0;
}

void peakMemory(benchmark::State& state) {
    Workspace& w = Workspace::get();
    w.folder(1000000);
    long kib = 0;
    for (auto _ : state) {
        // Uses this process's id because popen runs a shell, where /proc/self would name another
        // process.
        const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --listing-rss-child '" +
                                    w.root().string() + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
        if (!p || std::fscanf(p.get(), "%ld", &kib) != 1) return state.SkipWithError("the child did not report");
    }
    state.counters["peak_MiB"] = static_cast<double>(kib) / 1024.0;
    std::printf("peak RSS of listing 1,000,000 names: %.1f MiB (target 48)\n", static_cast<double>(kib) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before Google Benchmark sees the arguments, since it would refuse this flag.
    if (argc == 3 && std::strcmp(argv[1], "--listing-rss-child") == 0) return rssChild(argv[2]);
    std::vector<zorbel_bench::Target> targets;
    for (int count : {1000, 10000, 100000, 1000000}) {
        for (std::string pattern : {"*.*", "*.f?l"}) {
            const std::string suffix = std::to_string(count) + "/" + pattern;
            const double minTime = count >= 100000 ? 3.0 : 1.0;
            using Fn = void (*)(benchmark::State&, int, std::string);
            const std::pair<const char*, Fn> runs[] = {
                {"listing/", hostListing}, {"best_baseline_listing/", bestBaseline}, {"baseline_listing/", simpleBaseline}};
            for (auto [name, fn] : runs)
                benchmark::RegisterBenchmark((std::string(name) + suffix).c_str(), fn, count, pattern)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(minTime);
            // From 100,000 files up the host must be no slower than the best baseline; 0 prints
            // the ratio without a verdict.
            targets.push_back({"listing/" + suffix, "best_baseline_listing/" + suffix, count >= 100000 ? 1.0 : 0});
            targets.push_back({"listing/" + suffix, "baseline_listing/" + suffix, 0});
        }
    }
    benchmark::RegisterBenchmark("peak_memory/listing/1000000", peakMemory)->Iterations(1)->UseRealTime();
    return zorbel_bench::runWithRatios(argc, argv, targets);
}
