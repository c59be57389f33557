// Kills zorbel (SIGKILL) at random moments of its operations, at least 50
// times each: a first start, listings, the options dialog's OK, a long
// trim of the history, and a script's writes to a dBASE table (posts one by
// one, appends, a change query, a pack). After each kill the next start
// must open the main window, every table file must pass SQLite's integrity
// check with the host's collation (table_check), and the records committed
// before the operation must be there as the operation's transactions leave
// them; a dBASE table is opened by a start of zorbel (which puts back what a
// killed write of many records left), then zorbel and python3-dbf must read
// the same records, and a query's or a pack's changes all or none.
// The random seed is printed; ZORBEL_KILL_SEED=N repeats a run, and
// ZORBEL_KILLS=N sets the kills per operation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "app/workspace.h"
#include "host/data/cursor.h"
#include "host/data/dbase/dbase_table.h"
#include "host/data/table.h"
#include "tests/support/dbf_peer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts a program with stdin from `input` and stdout to `output`.
pid_t spawn(const std::vector<std::string>& args, const fs::path& input, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a program at most `limit`; kills it when it takes longer.
int finish(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto until = Clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One operation to interrupt: how its workspace is prepared (once), how it
// is brought back before each kill, its input, and what must hold after.
struct Operation {
    std::function<void(const fs::path&)> prepare;
    std::function<void(const fs::path&)> reset;
    std::string input;
    std::function<std::string(const fs::path&)> check;  // "" when sound
    // Whether a kill left the operation's writes begun and not done, where
    // they leave no file behind (single-record writes to a dBASE table).
    std::function<bool(const fs::path&)> interrupted;
};

// A field's values, record by record; none when the table does not open.
std::vector<std::string> column(const fs::path& table, const std::string& field) {
    std::vector<std::string> out;
    auto c = host::data::Cursor::open(table);
    if (!c) return out;
    auto idx = c->structure().fieldIndex(field);
    if (!idx) return out;
    auto rows = c->records(1, c->nRecords());
    if (!rows) return out;
    for (const auto& r : *rows) out.push_back(host::plainText(r[*idx]));
    return out;
}

void makeTable(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& fields,
               const std::vector<std::string>& key, const std::vector<host::data::Record>& records) {
    std::vector<host::data::FieldDef> defs;
    for (const auto& [name, type] : fields) defs.push_back({name, *host::data::FieldType::parse(type)});
    {
        auto t = host::data::Table::create(file, defs);
        ASSERT_TRUE(t) << t.reason();
        if (!key.empty()) {
            auto indexed = t->index(key);
            ASSERT_TRUE(indexed) << indexed.reason();
        }
    }
    auto c = host::data::Cursor::open(file);
    ASSERT_TRUE(c) << c.reason();
    for (const auto& r : records) {
        auto inserted = c->insertRecord(r);
        ASSERT_TRUE(inserted) << inserted.reason();
    }
}

const std::vector<std::string> kEntries = {"Form (:form:)", "Table (:db:)", "Library (:lib:)"};

// A workspace of a finished first start with these history names and
// configuration records ("H" length and the entries).
void standardWorkspace(const fs::path& ws, const std::string& historyLength, const std::vector<std::string>& history,
                       const std::vector<std::string>& entries = kEntries) {
    auto made = app::makeWorkspace(ws);
    ASSERT_TRUE(made) << made.reason();
    std::vector<host::data::Record> config = {{host::Value("H"), host::Value(historyLength)}};
    for (const auto& e : entries) config.push_back({host::Value("P"), host::Value(e)});
    makeTable(ws / "util/zorl/fconfig.db", {{"Category", "A1"}, {"Value", "A40"}}, {"Category", "Value"}, config);
    std::vector<host::data::Record> names;
    for (const auto& n : history) names.push_back({host::Value(n)});
    makeTable(ws / "util/zorl/fhistory.db", {{"Name", "A80"}}, {}, names);
}

std::string configProblems(const fs::path& ws) {
    auto categories = column(ws / "util/zorl/fconfig.db", "Category");
    auto values = column(ws / "util/zorl/fconfig.db", "Value");
    int lengths = 0;
    for (const auto& c : categories) lengths += c == "H";
    if (lengths != 1) return "fconfig holds " + std::to_string(lengths) + " history lengths, not one";
    for (const auto& e : kEntries)
        if (std::find(values.begin(), values.end(), e) == values.end()) return "fconfig lost the entry " + e;
    return "";
}

std::vector<std::string> historyNames(int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "n%05d.fsl", i);
        names.push_back(buf);
    }
    return names;
}

// Whether a kill left what a write in progress leaves behind: a table's
// rollback journal, a rollback file or a temporary file beside its target.
bool hasLeftovers(const fs::path& ws) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(ws, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        auto endsWith = [&](const std::string& tail) {
            return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (endsWith("-journal") || endsWith("-wal") || endsWith("~") || name.find("~zorbel-") != std::string::npos ||
            name.find(".writing-") != std::string::npos || name.find(".saving-") != std::string::npos)
            return true;
    }
    return false;
}

// The dBASE table the dBASE operations write: db/t.dbf, N N(8,0) and TAG
// C(10), records N = 0.. with TAG "old" (every other one deleted when
// asked), kept as t.dbf.orig to put back before each run; the script
// util/run.ssl plays it from the launcher's Program entry.
void dbaseWorkspace(const fs::path& ws, int records, bool deleteEveryOther, const std::string& script) {
    std::vector<std::string> entries = kEntries;
    entries.push_back("Program (:util:)");
    standardWorkspace(ws, "50", {}, entries);
    auto f = host::data::dbase::DbfFile::create(ws / "db/t.dbf", {{"N", 'N', 8, 0}, {"TAG", 'C', 10, 0}});
    ASSERT_TRUE(f) << f.reason();
    f->setSync(false);
    for (int i = 0; i < records; ++i) {
        ASSERT_TRUE(f->append({host::Value(double(i)), host::Value("old")}));
        if (deleteEveryOther && i % 2) {
            ASSERT_TRUE(f->setDeleted(static_cast<std::uint32_t>(i), true));
        }
    }
    ASSERT_TRUE(f->syncNow());
    fs::copy_file(ws / "db/t.dbf", ws / "t.dbf.orig");
    std::ofstream(ws / "util/run.ssl") << script;
}

void resetDbase(const fs::path& ws) {
    fs::remove(ws / "db/.t.dbf~zorbel-rollback");
    fs::copy_file(ws / "t.dbf.orig", ws / "db/t.dbf", fs::copy_options::overwrite_existing);
}

const char* const kPlayRun = "pick NameField \"Program (:util:)\"\ndblclick FSelect[1]\n";

// The live records of db/t.dbf as "N|TAG", read in this process without
// writing (a rollback file is not played back).
std::vector<std::string> dbaseRows(const fs::path& ws) {
    std::vector<std::string> out;
    auto f = host::data::dbase::DbfFile::open(ws / "db/t.dbf");
    if (!f) return out;
    std::string raw;
    if (!f->readRaw(0, f->recordCount(), raw)) return out;
    const std::size_t size = f->header().recordSize;
    for (std::size_t at = 0; at + size <= raw.size(); at += size) {
        if (raw[at] == '*') continue;
        auto r = f->decode(std::string_view(raw).substr(at, size));
        if (r) out.push_back(host::plainText((*r)[0]) + "|" + host::plainText((*r)[1]));
    }
    return out;
}

std::vector<std::string> expectedRows(int from, int to, const std::string& tag, int step = 1) {
    std::vector<std::string> out;
    for (int i = from; i < to; i += step) out.push_back(std::to_string(i) + "|" + tag);
    return out;
}

class KillTest : public ::testing::Test {
protected:
    static unsigned seed() {
        static const unsigned s = [] {
            const char* given = std::getenv("ZORBEL_KILL_SEED");
            unsigned v = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
            std::cout << "kill test seed " << v << " (ZORBEL_KILL_SEED=" << v << " repeats it)" << std::endl;
            return v;
        }();
        return s;
    }

    static int kills() {
        const char* given = std::getenv("ZORBEL_KILLS");
        return given ? std::max(1, std::atoi(given)) : 50;
    }

    // A start on the workspace with the input; its transcript and exit code.
    std::pair<int, std::string> start(const fs::path& ws, const std::string& input) {
        std::ofstream(dir.path / "input", std::ios::binary | std::ios::trunc) << input;
        pid_t pid = spawn({ZORBEL_EXE, "--workspace", ws.string(), "--script", "-"}, dir.path / "input",
                          dir.path / "output");
        if (pid < 0) return {-1, "cannot start " + std::string(ZORBEL_EXE)};
        int code = finish(pid);
        return {code, readBytes(dir.path / "output")};
    }

    // What is wrong with the workspace after a kill: the next start, the
    // table files, the operation's own check. "" when all is sound.
    std::string problemsAfterKill(const fs::path& ws, const Operation& op) {
        auto [code, out] = start(ws, "");
        if (code != 0 || out.find("open form \":util:zorl\\\\zorl\" run -> True") == std::string::npos)
            return "the next start did not open the main window (exit " + std::to_string(code) + "):\n" + out;
        std::vector<std::string> args = {TABLE_CHECK_EXE};
        for (const auto& e : fs::recursive_directory_iterator(ws))
            if (e.is_regular_file() && e.path().extension() == ".db") args.push_back(e.path().string());
        pid_t pid = spawn(args, "/dev/null", dir.path / "check");
        if (pid < 0 || finish(pid) != 0) return "a table is not sound:\n" + readBytes(dir.path / "check");
        return op.check ? op.check(ws) : "";
    }

    void killDuring(const Operation& op) {
        std::mt19937 random(seed() ^ std::hash<std::string>{}(
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        const fs::path ws = dir.path / "ws";
        op.prepare(ws);
        if (::testing::Test::HasFatalFailure()) return;
        // How long the operation runs when nobody stops it.
        if (op.reset) op.reset(ws);
        // The shortest of three runs: a first run slowed by a busy machine
        // or a cold cache would put most kills after the program's end.
        auto full = std::chrono::microseconds::max();
        for (int run = 0; run < (op.reset ? 3 : 1); ++run) {
            if (run) op.reset(ws);
            const auto t0 = Clock::now();
            auto [code, out] = start(ws, op.input);
            full = std::min(full, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0));
            ASSERT_EQ(0, code) << out;
            ASSERT_EQ("", problemsAfterKill(ws, op));
        }
        std::uniform_int_distribution<long> at(0, full.count());
        int signalled = 0, duringWrite = 0, k = 0;
        // The kills go on past their number, up to three times it, until five
        // of them landed during a write: on a busy machine the writes take a
        // smaller share of a run.
        const int wanted = std::min(5, kills());
        while (++k <= kills() || (duringWrite < wanted && k <= 3 * kills())) {
            if (op.reset) op.reset(ws);
            std::ofstream(dir.path / "input", std::ios::binary | std::ios::trunc) << op.input;
            const bool leftBefore = hasLeftovers(ws);
            const long delay = at(random);
            pid_t pid = spawn({ZORBEL_EXE, "--workspace", ws.string(), "--script", "-"}, dir.path / "input",
                              dir.path / "output");
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            // kill() also succeeds on a child that has exited and is not yet
            // reaped: only a child the signal ended counts as killed.
            int status = 0;
            kill(pid, SIGKILL);
            if (waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++signalled;
            if (!leftBefore && (hasLeftovers(ws) || (op.interrupted && op.interrupted(ws)))) ++duringWrite;
            const std::string problems = problemsAfterKill(ws, op);
            if (!problems.empty()) {
                TempDir copy{"killed"};
                copy.keep();
                const fs::path& kept = copy.path;
                std::error_code ec;
                fs::copy(ws, kept, fs::copy_options::recursive, ec);
                FAIL() << "kill " << k << " at " << delay << " us of " << full.count() << " us (seed " << seed()
                       << "): " << problems << "\nthe workspace is kept in " << kept;
            }
        }
        --k;
        std::cout << k << " kills within " << full.count() / 1000 << " ms runs: " << signalled
                  << " ended by the signal, " << duringWrite << " during a write" << std::endl;
        // A kill test whose kills land after the run or between its writes
        // proves nothing about them.
        EXPECT_GE(signalled * 4, k) << "fewer than a quarter of the kills ended a running program";
        EXPECT_GE(duringWrite, wanted) << "fewer than five kills landed during a write";
    }

    // What is wrong with db/t.dbf after a kill: a start of zorbel opens it
    // (and puts back a write of many records cut short), then the host's
    // codec and python3-dbf must read the same live records, which `sound`
    // must take.
    std::string dbaseProblems(const fs::path& ws, const std::function<std::string(const std::vector<std::string>&)>& sound) {
        auto [code, out] = start(ws, "dump \":db:t.dbf\"\n");
        if (code != 0 || out.find("table \":db:t.dbf\"\n") == std::string::npos)
            return "zorbel does not open t.dbf (exit " + std::to_string(code) + "):\n" + out.substr(0, 2000);
        if (fs::exists(ws / "db/.t.dbf~zorbel-rollback")) return "the rollback file stays after an open";
        // The host's reading of the table as that start left it.
        const std::vector<std::string> zorbel = dbaseRows(ws);
        if (peer::haveDbf()) {
            const auto other = peer::dbfRecords(ws / "db/t.dbf", "N,TAG");
            if (other != zorbel)
                return "python3-dbf reads " + std::to_string(other.size()) + " records (" +
                       (other.empty() ? "" : other[0]) + "), zorbel " + std::to_string(zorbel.size());
        }
        return sound(zorbel);
    }

    TempDir dir{"kill"};
};

TEST_F(KillTest, FirstStart) {
    Operation op;
    op.prepare = [](const fs::path&) {};
    op.reset = [](const fs::path& ws) {
        std::error_code ec;
        fs::remove_all(ws, ec);
        fs::create_directories(ws);
    };
    op.input = "show FSelect\n";
    killDuring(op);
}

TEST_F(KillTest, Listing) {
    Operation op;
    op.prepare = [](const fs::path& ws) {
        standardWorkspace(ws, "50", {});
        for (int i = 0; i < 3000; ++i) std::ofstream(ws / "form" / ("f" + std::to_string(i) + ".fsl")) << "x";
        for (int i = 0; i < 300; ++i) std::ofstream(ws / "db" / ("t" + std::to_string(i) + ".db")) << "";
    };
    for (int i = 0; i < 6; ++i) op.input += "pick NameField \"Table (:db:)\"\npick NameField \"Form (:form:)\"\n";
    op.check = configProblems;
    killDuring(op);
}

TEST_F(KillTest, OptionsOK) {
    Operation op;
    op.prepare = [](const fs::path& ws) { standardWorkspace(ws, "5", {}); };
    for (int i = 0; i < 8; ++i)
        op.input += "click OptionButton\nclick HistLength\nkey Backspace\nkey Backspace\nkey Backspace\ntype \"" +
                    std::to_string(10 + i) + "\"\nclick OKButton\n";
    op.check = configProblems;
    killDuring(op);
}

TEST_F(KillTest, LongTrim) {
    const std::vector<std::string> names = historyNames(100);
    Operation op;
    op.prepare = [&](const fs::path& ws) {
        standardWorkspace(ws, "1", names);
        fs::copy_file(ws / "util/zorl/fhistory.db", dir.path / "fhistory.db");
    };
    op.reset = [&](const fs::path& ws) {
        for (const char* side : {"", "-journal"}) fs::remove(ws / ("util/zorl/fhistory.db" + std::string(side)));
        fs::copy_file(dir.path / "fhistory.db", ws / "util/zorl/fhistory.db");
    };
    op.input = "click InputButton\ntype \"x.fsl\\n\"\n";
    // The trim deletes the oldest first, one record a transaction: what is
    // left is the newest names in their order, and maybe the new one.
    op.check = [&](const fs::path& ws) -> std::string {
        auto left = column(ws / "util/zorl/fhistory.db", "Name");
        if (!left.empty() && left.back() == "x.fsl") left.pop_back();
        if (left.size() > names.size()) return "fhistory grew";
        if (!std::equal(left.begin(), left.end(), names.end() - static_cast<long>(left.size())))
            return "fhistory lost a record other than its oldest";
        return "";
    };
    killDuring(op);
}

TEST_F(KillTest, DbasePostsOneByOne) {
    Operation op;
    op.prepare = [](const fs::path& ws) {
        dbaseWorkspace(ws, 2000, false,
                       "local c = assert(host.tcursor(':db:t.dbf'))\nc:home()\nc:edit()\n"
                       "repeat c.fields.TAG = 'new' until not c:next()\nc:endEdit()\nc:close()\n");
    };
    op.reset = resetDbase;
    op.input = kPlayRun;
    // Each post stands on its own, in the order of the records.
    op.interrupted = [](const fs::path& ws) {
        const auto rows = dbaseRows(ws);
        return !rows.empty() && rows.front() == "0|new" && rows.back() == "1999|old";
    };
    op.check = [this](const fs::path& ws) {
        return dbaseProblems(ws, [](const std::vector<std::string>& rows) -> std::string {
            std::size_t posted = 0;
            while (posted < rows.size() && rows[posted] == std::to_string(posted) + "|new") ++posted;
            auto want = expectedRows(0, static_cast<int>(posted), "new");
            auto rest = expectedRows(static_cast<int>(posted), 2000, "old");
            want.insert(want.end(), rest.begin(), rest.end());
            return rows == want ? "" : "the records are not the first posted and the others as they were";
        });
    };
    killDuring(op);
}

TEST_F(KillTest, DbaseAppends) {
    Operation op;
    op.prepare = [](const fs::path& ws) {
        dbaseWorkspace(ws, 100, false,
                       "local c = assert(host.tcursor(':db:t.dbf'))\nc:edit()\n"
                       "for i = 1000, 1299 do c:insertAfterRecord() c.fields.N = i c.fields.TAG = 'add' end\n"
                       "c:endEdit()\nc:close()\n");
    };
    op.reset = resetDbase;
    op.input = kPlayRun;
    op.interrupted = [](const fs::path& ws) {
        const auto n = dbaseRows(ws).size();
        return n > 100 && n < 400;
    };
    op.check = [this](const fs::path& ws) {
        return dbaseProblems(ws, [](const std::vector<std::string>& rows) -> std::string {
            if (rows.size() < 100 || rows.size() > 400) return std::to_string(rows.size()) + " records";
            auto want = expectedRows(0, 100, "old");
            auto added = expectedRows(1000, 1000 + static_cast<int>(rows.size()) - 100, "add");
            want.insert(want.end(), added.begin(), added.end());
            return rows == want ? "" : "the records are not the old ones and the first appended in order";
        });
    };
    killDuring(op);
}

TEST_F(KillTest, DbaseChangeQuery) {
    Operation op;
    op.prepare = [](const fs::path& ws) {
        dbaseWorkspace(ws, 10000, false, "assert(host.executeQBEFile(':db:renew.qbe'))\n");
        std::ofstream(ws / "db/renew.qbe") << ":db:t.dbf | TAG\naendern | changeto \"new\"\n";
    };
    op.reset = resetDbase;
    op.input = kPlayRun;
    op.check = [this](const fs::path& ws) {
        return dbaseProblems(ws, [](const std::vector<std::string>& rows) -> std::string {
            if (rows == expectedRows(0, 10000, "old") || rows == expectedRows(0, 10000, "new")) return "";
            return "the query's changes are neither all there nor all gone";
        });
    };
    killDuring(op);
}

TEST_F(KillTest, DbasePack) {
    Operation op;
    op.prepare = [](const fs::path& ws) { dbaseWorkspace(ws, 20000, true, "assert(host.packTable(':db:t.dbf'))\n"); };
    op.reset = resetDbase;
    op.input = kPlayRun;
    op.check = [this](const fs::path& ws) {
        return dbaseProblems(ws, [&](const std::vector<std::string>& rows) -> std::string {
            if (rows != expectedRows(0, 20000, "old", 2)) return "the live records changed";
            auto f = host::data::dbase::DbfFile::open(ws / "db/t.dbf");
            if (!f || (f->recordCount() != 20000 && f->recordCount() != 10000))
                return "the pack is neither done nor undone";
            return "";
        });
    };
    killDuring(op);
}

}  // namespace
