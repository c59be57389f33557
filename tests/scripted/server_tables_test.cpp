// The whole program over tables on a PostgreSQL server: a demo workspace
// whose :db: alias names a throwaway cluster holding the demo's tables, run
// with `zorbel --script`. The launcher lists the server's tables, a table
// view is typed into and psql sees it, the demo's form and report show the
// server's rows, a script edits through host.tcursor, Delete is refused
// after its question, and a server that stops loses nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "app/workspace.h"
#include "host/data/server/server_link.h"
#include "host/data/server/server_path.h"
#include "host/data/table_access.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace host;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A running `zorbel --script -` whose input is written as the test goes.
class Program {
public:
    explicit Program(const fs::path& workspace) {
        int in[2], out[2];
        EXPECT_EQ(0, ::pipe2(in, O_CLOEXEC));
        EXPECT_EQ(0, ::pipe2(out, O_CLOEXEC));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execl(ZORBEL_EXE, "zorbel", "--workspace", workspace.c_str(), "--script", "-", (char*)nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Program() {
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }
    void send(const std::string& lines) { ASSERT_EQ(ssize_t(lines.size()), ::write(in_, lines.data(), lines.size())); }
    // Reads the transcript until it holds `text`.
    bool waitFor(const std::string& text, int ms = 15000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            out.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // Ends the input and waits for the program to end.
    void finish() {
        ::close(in_);
        in_ = -1;
        waitFor("\nend\n");
    }
    std::string out;

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

struct ServerTables : ::testing::Test {
    PgCluster* pg = nullptr;
    TempDir dir{"server-tables"};
    fs::path ws = dir.path / "ws";

    void SetUp() override {
        pg = PgCluster::get();
        if (!pg) GTEST_SKIP() << "no PostgreSQL test cluster: " << PgCluster::whyNot();
        pg->freshDatabase();
        // A workspace with the demo's documents; its tables go to the server.
        ASSERT_EQ(0, std::system((std::string(ZORBEL_EXE) + " --workspace " + ws.string() +
                                  " --script /dev/null >/dev/null 2>&1").c_str()));
        ASSERT_TRUE(ok(app::addDemoSamples(ws)));
        pg->psql(R"(CREATE TABLE customers ("Id" smallint PRIMARY KEY, "Name" varchar(30), "City" varchar(20), "Since" date);
                    CREATE TABLE orders ("Order" integer PRIMARY KEY, "Customer" smallint, "Date" date,
                                         "Amount" double precision, "Paid" boolean);)");
        for (const char* table : {"customers", "orders"}) {
            auto from = data::openTable(ws / "db" / (std::string(table) + ".db"));
            auto to = data::openTable(data::server::serverPath(pg->uri(), std::string(table) + ".db"));
            ASSERT_TRUE(ok(from) && ok(to));
            for (const auto& r : (*from)->records(1, (*from)->nRecords()).valueOr({}))
                ASSERT_TRUE(ok((*to)->insertRecord(r)));
        }
        data::server::closeAll();
    }
    // From here on :db: is the server (the later line of an alias wins).
    void useServer() { std::ofstream(ws / "aliases", std::ios::app) << "db=" << pg->uri() << "\n"; }

    // Runs zorbel on the workspace with this input script; gives the transcript.
    std::string run(const std::string& input, std::string* errors = nullptr, const std::string& options = "") {
        std::ofstream(dir.path / "in.zs") << input;
        const std::string cmd = std::string(ZORBEL_EXE) + options + " --workspace " + ws.string() + " --script " +
                                (dir.path / "in.zs").string() + " >" + (dir.path / "out").string() + " 2>" +
                                (dir.path / "err").string();
        std::system(cmd.c_str());
        if (errors) *errors = slurp(dir.path / "err");
        return slurp(dir.path / "out");
    }
};

TEST_F(ServerTables, TheLauncherListsThemAndATableViewWritesToTheServer) {
    useServer();
    std::string err;
    std::string out = run("pick NameField \"Table (:db:)\"\n"
                          "show FSelect\n"
                          "dblclick FSelect[1]\n"
                          "click Grid[2]\n"
                          "key F9\n"
                          "key Tab\n"
                          "type \"Ada King\"\n"
                          "key Down\n"
                          "key F9\n"
                          "show Grid\n",
                          &err);
    EXPECT_NE(out.find("value FSelect \"1\"\nitem \"customers.db\"\nitem \"orders.db\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("open tableview \":db:customers.db\" -> True"), std::string::npos) << out;
    EXPECT_NE(out.find("item \"2\" \"Ada King\" \"Paris\" \"1642-05-01\""), std::string::npos) << out;
    EXPECT_EQ(pg->psql("SELECT \"Name\" FROM customers WHERE \"Id\" = 2"), "Ada King\n");
    EXPECT_EQ(err, "");
}

// The demo's form, report and scripts show on the server what they show over
// the files: the same transcript, line for line.
TEST_F(ServerTables, FormsReportsAndScriptsShowWhatTheyShowOverTheFiles) {
    std::ofstream(ws / "util" / "bump.ssl") << R"(local tc = assert(host.tcursor(":db:orders"))
assert(tc:locate("Order", 1005))
tc:edit()
tc.fields.Amount = tc.fields.Amount + 1
assert(tc:endEdit())
tc:close()
)";
    const std::string input = "pick NameField \"Form (:Form:)\"\n"
                              "choose \"Run\"\n"
                              "rightclick FSelect[1]\n"
                              "show Name\n"
                              "show City\n"
                              "activate \"Zorbel\"\n"
                              "pick NameField \"Report (:form:)\"\n"
                              "choose \"Run\"\n"
                              "rightclick FSelect[1]\n"
                              "activate \"Zorbel\"\n"
                              "pick NameField \"Program (:util:)\"\n"
                              "show FSelect\n"
                              "dblclick FSelect[1]\n"
                              "dblclick FSelect[3]\n";
    std::string onFiles = run(input);
    const std::string amount = pg->psql("SELECT \"Amount\" + 1 FROM orders WHERE \"Order\" = 1005");
    useServer();
    std::string err;
    std::string onServer = run(input, &err);
    EXPECT_EQ(onFiles, onServer);
    EXPECT_NE(onServer.find("report \":form:sales.rsl\" pages"), std::string::npos) << onServer;
    EXPECT_NE(onServer.find("msginfo \"Unpaid orders\""), std::string::npos) << onServer;
    EXPECT_EQ(pg->psql("SELECT \"Amount\" FROM orders WHERE \"Order\" = 1005"), amount);
    EXPECT_EQ(err, "");
}

TEST_F(ServerTables, DeleteAsksItsQuestionThenRefusesAndTheMenuKeepsDelete) {
    useServer();
    std::string out = run("pick NameField \"Table (:db:)\"\n"
                          "choose \"Delete\"\n"
                          "answer ja\n"
                          "rightclick FSelect[1]\n");
    EXPECT_NE(out.find("popup [\"customers.db\"] --- \"Open\" \"Delete\" -> \"Delete\"\n"
                       "question \"Delete\" \"Delete File :db:customers.db?\\nAre you sure?\" -> ja\n"
                       "notice \"delete file :db:customers.db: a table on a server is dropped with the server's own tools\"\n"
                       "delete file \":db:customers.db\" -> False\n"
                       "msginfo \"Delete\" \"Delete of :db:customers.db failed\"\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(pg->psql("SELECT count(*) FROM customers"), "4\n");
}

// Two programs on two workspaces with one server: the record another one
// changed meanwhile brings the question, and a script's retry loop makes
// 2 x 300 increments come to 600.
TEST_F(ServerTables, TwoProgramsShareTheRecords) {
    pg->psql("CREATE TABLE counter (id integer PRIMARY KEY, n integer); INSERT INTO counter VALUES (1, 0);");
    std::ofstream(ws / "util" / "count.ssl") << R"(local done = 0
while done < 300 do
  local tc = assert(host.tcursor(":db:counter"))
  tc:edit()
  tc.fields.n = tc.fields.n + 1
  if tc:endEdit() then done = done + 1 end
  tc:close()
end
host.msgInfo("Counted", tostring(done))
)";
    useServer();
    const fs::path ws2 = dir.path / "ws2";
    fs::copy(ws, ws2, fs::copy_options::recursive);
    fs::remove(ws2 / ".lock");

    {
        Program a(ws), b(ws2);
        const std::string play = "pick NameField \"Program (:util:)\"\ndblclick FSelect[1]\n";
        a.send(play);
        b.send(play);
        a.finish();
        b.finish();
        EXPECT_NE(a.out.find("msginfo \"Counted\" \"300\""), std::string::npos) << a.out;
        EXPECT_NE(b.out.find("msginfo \"Counted\" \"300\""), std::string::npos) << b.out;
    }
    EXPECT_EQ(pg->psql("SELECT n FROM counter"), "600\n");

    Program a(ws);
    a.send("pick NameField \"Table (:db:)\"\ndblclick FSelect[2]\nclick Grid[2]\nkey F9\nkey Tab\ntype \"Ann\"\nshow Grid\n");
    ASSERT_TRUE(a.waitFor("item \"4\" \"Konrad Zuse\"")) << a.out;
    pg->psql("UPDATE customers SET \"City\" = 'Rouen' WHERE \"Id\" = 2");
    a.send("answer nein\nkey Down\nshow Grid\n");
    ASSERT_TRUE(a.waitFor("question \"Record changed\""));
    a.finish();
    EXPECT_NE(a.out.find("item \"2\" \"Blaise Pascal\" \"Rouen\""), std::string::npos) << a.out;
    EXPECT_EQ(pg->psql("SELECT \"Name\", \"City\" FROM customers WHERE \"Id\" = 2"), "Blaise Pascal|Rouen\n");
}

// The server stops while a row is typed: the post says why, the row stays in
// the window, and the server has what it had.
TEST_F(ServerTables, AServerStoppedInTheMiddleLosesNothing) {
    useServer();
    Program a(ws);
    a.send("pick NameField \"Table (:db:)\"\ndblclick FSelect[1]\nclick Grid[2]\nkey F9\nkey Tab\ntype \"Ann\"\nshow Grid\n");
    ASSERT_TRUE(a.waitFor("item \"4\" \"Konrad Zuse\"")) << a.out;
    pg->stop();
    a.send("key Down\nshow Grid\n");
    a.finish();
    ASSERT_TRUE(pg->restart());
    EXPECT_NE(a.out.find("msginfo \"Error\" \"The record could not be posted: the server "), std::string::npos) << a.out;
    EXPECT_NE(a.out.find(" is not reachable: "), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("item \"2\" \"Ann\" \"Paris\""), std::string::npos) << a.out;
    EXPECT_EQ(pg->psql("SELECT \"Name\" FROM customers WHERE \"Id\" = 2"), "Blaise Pascal\n");

    // Scrolling when the server has gone keeps the rows shown and says so once.
    data::server::forgetFailures();
    Program b(ws);
    b.send("pick NameField \"Table (:db:)\"\ndblclick FSelect[2]\nshow Grid\n");
    ASSERT_TRUE(b.waitFor("item \"1001\"")) << b.out;
    pg->stop();
    b.send("key PageDown\nkey PageDown\nkey PageDown\nkey PageDown\nkey PageDown\nkey PageDown\nkey PageDown\nshow Grid\n");
    b.finish();
    ASSERT_TRUE(pg->restart());
    const std::string after = b.out.substr(b.out.find("item \"1001\""));
    EXPECT_NE(after.find("item \"1001\""), std::string::npos) << b.out;
    const auto notice = after.find("notice \"read :db:orders.db: ");
    EXPECT_NE(notice, std::string::npos) << b.out;
    EXPECT_EQ(after.find("notice \"read :db:orders.db: ", notice + 1), std::string::npos) << b.out;
}

// The demo's saved queries (a join, a sum per customer, a range) give the
// same answer file over the server's tables as over the files; a change
// query runs there, psql sees it, and the answer psql gives matches.
TEST_F(ServerTables, SavedQueriesRunOnTheServerAndAnswerAsOverFiles) {
    auto answer = [&] {
        std::vector<std::string> rows;
        auto t = data::openTable(ws / "work" / "answer.db");
        EXPECT_TRUE(ok(t));
        if (!t) return rows;
        for (const auto& r : (*t)->records(1, (*t)->nRecords()).valueOr({})) {
            std::string line;
            for (const auto& v : r) line += plainText(v) + "|";
            rows.push_back(line);
        }
        return rows;
    };
    std::vector<std::vector<std::string>> onFiles;
    for (int i = 1; i <= 3; ++i) {
        std::string out = run("pick NameField \"Query (:util:)\"\ndblclick FSelect[" + std::to_string(i) + "]\n");
        ASSERT_NE(out.find("-> True"), std::string::npos) << out;
        onFiles.push_back(answer());
        ASSERT_FALSE(onFiles.back().empty());
    }
    useServer();
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        std::string err;
        std::string out = run("pick NameField \"Query (:util:)\"\ndblclick FSelect[" + std::to_string(i) + "]\n", &err);
        EXPECT_NE(out.find("-> True"), std::string::npos) << out << err;
        EXPECT_EQ(answer(), onFiles[i - 1]);
    }
    // The sum per customer is psql's.
    const std::string sums = pg->psql("SELECT c.\"Id\" || '|' || c.\"Name\" || '|' || trim_scale(sum(o.\"Amount\"::numeric)) || '|' FROM customers c "
                                      "JOIN orders o ON o.\"Customer\" = c.\"Id\" GROUP BY c.\"Id\", c.\"Name\" ORDER BY c.\"Id\"");
    std::string ours;
    for (const auto& line : onFiles[1]) ours += line + "\n";
    EXPECT_EQ(ours, sums);

    std::ofstream(ws / "util" / "raise.qbe") << ":db:orders | Amount | Paid\nchangeto | < 100, changeto 100 | False\n";
    const std::string unpaidSmall = pg->psql("SELECT count(*) FROM orders WHERE \"Amount\" < 100 AND NOT \"Paid\"");
    ASSERT_NE(unpaidSmall, "0\n");
    std::string err;
    // The queries listed: paid, raise, totals, unpaid.
    std::string out = run("pick NameField \"Query (:util:)\"\ndblclick FSelect[2]\n", &err);
    EXPECT_NE(out.find("-> True"), std::string::npos) << out << err;
    EXPECT_EQ(pg->psql("SELECT count(*) FROM orders WHERE \"Amount\" < 100 AND NOT \"Paid\""), "0\n");
    EXPECT_EQ(pg->psql("SELECT count(*) FROM orders WHERE \"Amount\" = 100 AND NOT \"Paid\""), unpaidSmall);
}

// A script's statements on the server run under its remaining time: one that
// would take 60 s is cancelled when the script's 1 s are up.
TEST_F(ServerTables, AScriptsStatementIsCancelledWhenItsTimeRunsOut) {
    pg->psql("CREATE FUNCTION slowly() RETURNS integer LANGUAGE sql AS 'SELECT pg_sleep(60); SELECT 1';"
             "CREATE VIEW slow AS SELECT slowly() AS n;");
    std::ofstream(ws / "util" / "slow.ssl") << "local tc, why = host.tcursor(\":db:slow\")\n"
                                               "host.msgInfo(\"Slow\", tostring(why))\n";
    useServer();
    const auto started = std::chrono::steady_clock::now();
    std::string err;
    std::string out = run("pick NameField \"Program (:util:)\"\ndblclick FSelect[2]\n", &err, " --script-timeout 1");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_NE(err.find("slow.ssl:1: stopped after running 1 seconds (--script-timeout)"), std::string::npos) << out << err;
    EXPECT_EQ(out.find("msginfo \"Slow\""), std::string::npos) << out;
    EXPECT_EQ(pg->psql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep%' AND pid <> pg_backend_pid()"),
              "0\n");
}

}  // namespace
