// Two zorbel programs at once, each fed its input script line by line: one
// program per workspace (a second one is refused, a dead one's lock is taken
// over), two workspaces whose :db: is one folder editing the same and
// different records of one table, and two scripts appending to one dBASE
// table or incrementing one field of one record, with a retry where the
// other program changed the record first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "app/workspace.h"
#include "host/data/cursor.h"
#include "host/data/table.h"
#include "host/data/table_access.h"
#include "tests/support/dbf_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/result_check.h"

namespace fs = std::filesystem;
using namespace host;

namespace {

// A running `zorbel --script -` whose input is written as the test goes.
class Program {
public:
    explicit Program(const fs::path& workspace) {
        int in[2], out[2], err[2];
        EXPECT_EQ(0, ::pipe2(in, O_CLOEXEC));  // no other child holds these ends
        EXPECT_EQ(0, ::pipe2(out, O_CLOEXEC));
        EXPECT_EQ(0, ::pipe2(err, O_CLOEXEC));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
            ::execl(ZORBEL_EXE, "zorbel", "--workspace", workspace.c_str(), "--script", "-", (char*)nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    void send(const std::string& lines) { ASSERT_EQ(ssize_t(lines.size()), ::write(in_, lines.data(), lines.size())); }

    // Reads the transcript until it holds `text` (after what was waited for before).
    bool waitFor(const std::string& text, int ms = 10000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.find(text, seen_) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            out.append(buf, static_cast<size_t>(n));
        }
        seen_ = out.find(text, seen_) + text.size();
        return true;
    }

    // Ends the input and gives the exit code; the rest of the transcript is read.
    int finish() {
        ::close(in_);
        in_ = -1;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        while ((n = ::read(err_, buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

    std::string out, err;

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    size_t seen_ = 0;
    bool reaped_ = false;
};

std::string quoteName(const fs::path& p) {
    std::string s;
    for (char c : p.string()) s += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    return "\"" + s + "\"";
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ok(app::makeWorkspace(dir.path / "one")));
        ASSERT_TRUE(ok(app::makeWorkspace(dir.path / "two")));
        fs::create_directories(dir.path / "shared");
        auto t = data::Table::create(dir.path / "shared" / "customers.db",
                                     {{"Name", *data::FieldType::parse("A20")}, {"City", *data::FieldType::parse("A20")}});
        ASSERT_TRUE(ok(t));
        ASSERT_TRUE(ok(t->index({"Name"})));
        auto c = data::Cursor::open(dir.path / "shared" / "customers.db");
        ASSERT_TRUE(ok(c));
        ASSERT_TRUE(ok(c->insertRecord({Value("Ada"), Value("London")})));
        ASSERT_TRUE(ok(c->insertRecord({Value("Bob"), Value("Paris")})));
    }

    // A program on a workspace whose :db: is the shared folder, with the table open for editing.
    void openShared(Program& p) {
        p.send("alias db " + quoteName(dir.path / "shared") + "\nclick InputButton\ntype \":db:customers.db\\n\"\nkey F9\n");
        ASSERT_TRUE(p.waitFor("open tableview \":db:customers.db\" -> True")) << p.out;
    }

    std::vector<std::string> cities() {
        auto c = data::Cursor::open(dir.path / "shared" / "customers.db");
        std::vector<std::string> out;
        for (auto& r : c->records(1, c->nRecords()).valueOr({})) out.push_back(r[1].asString());
        return out;
    }

    TempDir dir{"two"};
};

TEST_F(TwoPrograms, ASecondProgramOnOneWorkspaceIsRefusedAndADeadOnesLockIsTakenOver) {
    Program first(dir.path / "one");
    first.send("dump \":db:none\"\n");  // the start-up script runs once the first line is read
    ASSERT_TRUE(first.waitFor("open form \":util:zorl\\\\zorl\" run -> True")) << first.out;
    Program second(dir.path / "one");
    EXPECT_EQ(2, second.finish());
    EXPECT_EQ("Zorbel is already running on this workspace\n", second.err);
    EXPECT_EQ("", second.out);
    // The other workspace is free.
    Program other(dir.path / "two");
    EXPECT_EQ(0, other.finish()) << other.err;

    first.kill();  // its lock file stays behind
    EXPECT_TRUE(fs::exists(dir.path / "one" / "zorbel.lock"));
    Program after(dir.path / "one");
    EXPECT_EQ(0, after.finish()) << after.err;
    EXPECT_NE(std::string::npos, after.out.find("window open \"Zorbel\"")) << after.out;
}

TEST_F(TwoPrograms, TheSameRecordAsksTheOneWhoPostsLastAndDifferentRecordsBothStay) {
    Program a(dir.path / "one"), b(dir.path / "two");
    openShared(a);
    openShared(b);

    // Both change Ada's city; b posts first.
    a.send("click City[1]\ntype \"Berlin\"\nshow City\n");
    ASSERT_TRUE(a.waitFor("value City \"Berlin\"")) << a.out;
    b.send("click City[1]\ntype \"Rome\"\nkey Down\ndump \":db:customers.db\"\n");
    ASSERT_TRUE(b.waitFor("record \"Ada\" \"Rome\"")) << b.out;
    // a is asked and writes its own over it.
    a.send("answer ja\nkey Down\ndump \":db:customers.db\"\n");
    ASSERT_TRUE(a.waitFor("question \"Record changed\" \"The record was changed by another program.\\nWrite yours over "
                          "it?\" -> ja"))
        << a.out;
    ASSERT_TRUE(a.waitFor("record \"Ada\" \"Berlin\"")) << a.out;
    EXPECT_EQ((std::vector<std::string>{"Berlin", "Paris"}), cities());

    // Both change Bob's city; a posts first, b keeps a's with "nein".
    b.send("click City[2]\ntype \"Oslo\"\nshow City\n");
    ASSERT_TRUE(b.waitFor("value City \"Oslo\"")) << b.out;
    a.send("click City[2]\ntype \"Lima\"\nkey Up\ndump \":db:customers.db\"\n");
    ASSERT_TRUE(a.waitFor("record \"Bob\" \"Lima\"")) << a.out;
    b.send("answer nein\nkey Up\nshow City[2]\n");
    ASSERT_TRUE(b.waitFor("-> nein")) << b.out;
    ASSERT_TRUE(b.waitFor("value City[2] \"Lima\"")) << b.out;
    EXPECT_EQ((std::vector<std::string>{"Berlin", "Lima"}), cities());

    // Different records: each keeps its change, nobody is asked.
    a.send("click City[1]\ntype \"Cork\"\nshow City\n");
    ASSERT_TRUE(a.waitFor("value City \"Cork\"")) << a.out;
    b.send("click City[2]\ntype \"Kyiv\"\nkey Up\ndump \":db:customers.db\"\n");
    ASSERT_TRUE(b.waitFor("record \"Bob\" \"Kyiv\"")) << b.out;
    a.send("key Down\ndump \":db:customers.db\"\n");
    ASSERT_TRUE(a.waitFor("record \"Ada\" \"Cork\"")) << a.out;
    EXPECT_EQ((std::vector<std::string>{"Cork", "Kyiv"}), cities());

    EXPECT_EQ(0, a.finish()) << a.out << a.err;
    EXPECT_EQ(0, b.finish()) << b.out << b.err;
    // Each was asked once: a about Ada, b about Bob.
    EXPECT_EQ(1, count(a.out, "question \"Record changed\"")) << a.out;
    EXPECT_EQ(1, count(b.out, "question \"Record changed\"")) << b.out;
}

// Both programs play the same script of their own workspace's :util: at
// once, on the table in the shared folder; each prints "done" at its end.
class TwoScripts : public TwoPrograms {
protected:
    void playInBoth(const std::string& table, const std::string& script) {
        // "%WHO%" in the script is the workspace's name.
        // Workspaces made by a first start, with the launcher's entries.
        for (const char* ws : {"s1", "s2"}) {
            fs::create_directories(dir.path / ws);
            Program first(dir.path / ws);
            ASSERT_EQ(0, first.finish()) << first.err;
        }
        for (const std::string ws : {"s1", "s2"}) {
            std::string own = script;
            for (auto at = own.find("%WHO%"); at != std::string::npos; at = own.find("%WHO%")) own.replace(at, 5, ws);
            std::ofstream(dir.path / ws / "util" / "work.ssl") << own;
        }
        Program a(dir.path / "s1"), b(dir.path / "s2");
        for (Program* p : {&a, &b}) {
            p->send("alias db " + quoteName(dir.path / "shared") + "\ndump \":db:none\"\n");
            ASSERT_TRUE(p->waitFor("open form \":util:zorl\\\\zorl\" run -> True")) << p->out;
        }
        for (Program* p : {&a, &b}) p->send("pick NameField \"Program (:util:)\"\ndblclick FSelect[1]\n");
        for (Program* p : {&a, &b}) ASSERT_TRUE(p->waitFor("print \"done\"", 60000)) << table << "\n" << p->out << p->err;
        EXPECT_EQ(0, a.finish()) << a.err;
        EXPECT_EQ(0, b.finish()) << b.err;
        // Neither was refused a write, or told of a dropped record.
        for (Program* p : {&a, &b}) EXPECT_EQ(std::string::npos, p->out.find("print \"failed")) << p->out;
    }

    std::vector<data::Record> stored(const fs::path& table) {
        auto t = data::openTable(table);
        EXPECT_TRUE(ok(t));
        if (!t) return {};
        auto rows = (*t)->records(1, (*t)->nRecords());
        EXPECT_TRUE(ok(rows));
        return rows ? *rows : std::vector<data::Record>();
    }
};

TEST_F(TwoScripts, AppendsToOneDbaseTableAreAllKeptAndReadableByAnotherReader) {
    const fs::path table = dir.path / "shared" / "log.dbf";
    ASSERT_TRUE(ok(data::createTable(table, {{"WHO", *data::FieldType::parse("A3")},
                                             {"N", *data::FieldType::parse("S")}})));
    playInBoth(table.string(),
               "local c = assert(host.tcursor(':db:log.dbf'))\n"
               "for i = 1, 300 do\n"
               "  c:edit()\n"
               "  c:insertAfterRecord()\n"
               "  c.fields.WHO = '%WHO%'\n"
               "  c.fields.N = i\n"
               "  local ok, why = c:endEdit()\n"
               "  if not ok then print('failed', why) end\n"
               "end\n"
               "c:close()\n"
               "print('done')\n");
    const std::vector<data::Record> records = stored(table);
    ASSERT_EQ(600u, records.size());
    // Each program's 300 records, none lost or doubled.
    std::map<std::string, std::set<std::string>> numbers;
    for (const auto& r : records) numbers[r[0].asString()].insert(plainText(r[1]));
    ASSERT_EQ(2u, numbers.size());
    for (const auto& [who, ns] : numbers) EXPECT_EQ(300u, ns.size()) << who;
    if (!peer::haveDbf()) GTEST_SKIP() << "python3-dbf is not installed (scripts/install-deps.sh installs it)";
    const auto peerLines = peer::dbfRecords(table, "WHO,N");
    ASSERT_EQ(600u, peerLines.size()) << (peerLines.empty() ? "" : peerLines[0]);
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i][0].asString() + "|" + plainText(records[i][1]), peerLines[i]);
}

TEST_F(TwoScripts, IncrementsWithARetryOnAChangedRecordAllCount) {
    for (const char* name : {"count.db", "count.dbf"}) {
        const fs::path table = dir.path / "shared" / name;
        ASSERT_TRUE(ok(data::createTable(table, {{"N", *data::FieldType::parse("S")}})));
        {
            auto t = data::openTable(table);
            ASSERT_TRUE(ok(t));
            ASSERT_TRUE(ok((*t)->insertRecord({Value(SmallInt(0))})));
        }
        playInBoth(name,
                   "local c = assert(host.tcursor(':db:" + std::string(name) + "'))\n"
                   "c:home()\n"
                   "for i = 1, 300 do\n"
                   "  local ok, why, k\n"
                   "  repeat\n"
                   "    c:edit()\n"
                   "    c.fields.N = c.fields.N + 1\n"
                   "    ok, why, k = c:endEdit()\n"
                   "  until ok or k ~= 'changed'\n"
                   "  if not ok then print('failed', why, k) end\n"
                   "end\n"
                   "c:close()\n"
                   "print('done')\n");
        const std::vector<data::Record> records = stored(table);
        ASSERT_EQ(1u, records.size()) << name;
        EXPECT_EQ("600", plainText(records[0][0])) << name;
    }
    if (!peer::haveDbf()) GTEST_SKIP() << "python3-dbf is not installed (scripts/install-deps.sh installs it)";
    EXPECT_EQ(std::vector<std::string>{"600"}, peer::dbfRecords(dir.path / "shared" / "count.dbf", "N"));
}

}  // namespace
