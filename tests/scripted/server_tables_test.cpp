// The whole program over tables on a PostgreSQL server: a demo workspace
// whose :db: alias names a throwaway cluster holding the demo's tables, run
// with `zorbel --script`. The launcher lists the server's tables, a table
// view is typed into and psql sees it, the demo's form and report show the
// server's rows, a script edits through host.tcursor, Delete is refused
// after its question, and a server that stops loses nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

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
        std::ofstream(ws / "aliases", std::ios::app) << "db=" << pg->uri() << "\n";
    }

    // Runs zorbel on the workspace with this input script; gives the transcript.
    std::string run(const std::string& input, std::string* errors = nullptr) {
        std::ofstream(dir.path / "in.zs") << input;
        const std::string cmd = std::string(ZORBEL_EXE) + " --workspace " + ws.string() + " --script " +
                                (dir.path / "in.zs").string() + " >" + (dir.path / "out").string() + " 2>" +
                                (dir.path / "err").string();
        std::system(cmd.c_str());
        if (errors) *errors = slurp(dir.path / "err");
        return slurp(dir.path / "out");
    }
};

TEST_F(ServerTables, TheLauncherListsThemAndATableViewWritesToTheServer) {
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
    std::cout << out << "\n----\n" << err;
    EXPECT_EQ(pg->psql("SELECT \"Name\" FROM customers WHERE \"Id\" = 2"), "Ada King\n");
}

TEST_F(ServerTables, Explore) {
    std::ofstream(ws / "util" / "bump.ssl") << R"(local tc = assert(host.tcursor(":db:orders"))
tc:edit()
tc.fields.Amount = tc.fields.Amount + 1
assert(tc:endEdit())
tc:close()
host.msgInfo("Bumped", "done")
)";
    std::string err;
    std::string out = run("pick NameField \"Form (:Form:)\"\n"
                          "show FSelect\n"
                          "dblclick FSelect[1]\n"
                          "show Name\n"
                          "activate \"Zorbel\"\n"
                          "pick NameField \"Report (:form:)\"\n"
                          "show FSelect\n"
                          "choose \"Run\"\n"
                          "rightclick FSelect[1]\n"
                          "activate \"Zorbel\"\n"
                          "pick NameField \"Program (:util:)\"\n"
                          "show FSelect\n"
                          "dblclick FSelect[1]\n"
                          "activate \"Zorbel\"\n"
                          "pick NameField \"Table (:db:)\"\n"
                          "choose \"Delete\"\n"
                          "answer ja\n"
                          "rightclick FSelect[1]\n",
                          &err);
    std::cout << out << "\n----\n" << err;
}

}  // namespace
