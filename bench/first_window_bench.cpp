// Start-up to the first painted window, as a whole process: zorbel on a
// workspace that has started once and holds a few forms, which the first
// entry of the chooser lists, against a minimal Qt program showing one text
// in the same font. Both end at their first paint. Run it on the platform to
// measure: under Xvfb (xvfb-run -a) for xcb, and with QT_QPA_PLATFORM=offscreen;
// --benchmark_repetitions=7 gives the medians.
//
// A start that ends at its first paint leaves the file list full, as a killed
// program does; a program that ends as a user ends it leaves it empty. The
// usual start finds it empty again (the list is emptied between starts, outside
// the time); the start after a kill is timed as well.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "host/data/table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program to its end with the environment plus `extra`; false when it
// could not start or did not end well.
bool run(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const auto& e : extra) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const fs::path& workspace() {
    static const fs::path ws = [] {
        fs::path p = fs::temp_directory_path() / ("zorbel-first-window-" + std::to_string(getpid()));
        fs::remove_all(p);
        // The first start makes the workspace; the measured ones find it made.
        run({ZORBEL_EXE, "--workspace", p.string()}, {"ZORBEL_QUIT_AFTER_FIRST_PAINT=1"});
        // A user's forms, listed by the chooser's first entry, "Form (:Form:)".
        for (const char* name : {"customers.fsl", "orders.fsl", "sales.fsl"})
            fs::copy_file(p / "util" / "zorl" / "zb_about.fsl", p / "form" / name);
        return p;
    }();
    return ws;
}

// Empties the file list as a program that ends as a user ends it does.
bool emptyFileList(const fs::path& ws) {
    auto t = host::data::Table::open(ws / "util" / "zorl" / "fselect.db");
    return t && t->empty().ok();
}

void BM_ZorbelFirstWindow(benchmark::State& state) {
    const fs::path& ws = workspace();
    for (auto _ : state) {
        state.PauseTiming();
        const bool emptied = emptyFileList(ws);
        state.ResumeTiming();
        if (!emptied) state.SkipWithError("the workspace's file list could not be emptied");
        if (!run({ZORBEL_EXE, "--workspace", ws.string()}, {"ZORBEL_QUIT_AFTER_FIRST_PAINT=1"}))
            state.SkipWithError("zorbel did not paint its window (is there a display?)");
    }
}
BENCHMARK(BM_ZorbelFirstWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The start after a kill: the file list holds the last listing, which the
// window empties before it lists again.
void BM_ZorbelFirstWindowAfterKill(benchmark::State& state) {
    const fs::path& ws = workspace();
    for (auto _ : state)
        if (!run({ZORBEL_EXE, "--workspace", ws.string()}, {"ZORBEL_QUIT_AFTER_FIRST_PAINT=1"}))
            state.SkipWithError("zorbel did not paint its window (is there a display?)");
}
BENCHMARK(BM_ZorbelFirstWindowAfterKill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalQtWindow(benchmark::State& state) {
    for (auto _ : state)
        if (!run({MINIMAL_WINDOW_EXE})) state.SkipWithError("the minimal Qt program did not paint (is there a display?)");
}
BENCHMARK(BM_MinimalQtWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    int code = zorbel_bench::runWithRatios(argc, argv, {{"BM_ZorbelFirstWindow", "BM_MinimalQtWindow", 1.2},
                                                     {"BM_ZorbelFirstWindowAfterKill", "BM_MinimalQtWindow", 0}});
    std::error_code ec;
    fs::remove_all(workspace(), ec);
    return code;
}
