// Tables on a PostgreSQL server through the host's table interface, against
// a throwaway cluster: naming a server in aliases, the types, the key order
// beside a .db copy, writes with the server's record check and its
// refusals, the listing, the table operations, and a server that goes away.
#include "host/data/server/server_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "host/data/aliases.h"
#include "host/data/filesystem.h"
#include "host/data/host_names.h"
#include "host/data/record_check.h"
#include "host/data/server/server_link.h"
#include "host/data/server/server_names.h"
#include "host/data/server/server_path.h"
#include "host/data/table.h"
#include "host/data/tcursor.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace host::data {
namespace {

namespace fs = std::filesystem;

// ---- naming a server (no server needed)

TEST(ServerAliases, AServerUriIsKeptWholeAndAPasswordLeavesItsLineOut) {
    TempDir dir("server-aliases");
    std::ofstream(dir.path / "aliases") << "shop=postgresql://ann@db.example:5432/shop?sslmode=require\n"
                                           "local=postgres:///shop?host=/run/postgresql\n"
                                           "leak=postgresql://ann:s3cret@db.example/shop\n"
                                           "leak2=postgresql:///shop?user=ann&password=s3cret\n"
                                           "db=db\n";
    auto a = Aliases::load(dir.path / "aliases");
    ASSERT_TRUE(ok(a));
    EXPECT_EQ(a->getAliasPath("shop"), "postgresql://ann@db.example:5432/shop?sslmode=require");
    EXPECT_EQ(a->getAliasPath("local"), "postgres:///shop?host=/run/postgresql");
    EXPECT_EQ(a->getAliasPath("leak"), "");
    EXPECT_EQ(a->getAliasPath("leak2"), "");
    ASSERT_EQ(a->warnings().size(), 2u);
    EXPECT_NE(a->warnings()[0].find("line 3"), std::string::npos) << a->warnings()[0];
    EXPECT_NE(a->warnings()[1].find("line 4"), std::string::npos) << a->warnings()[1];
    for (const auto& w : a->warnings()) EXPECT_EQ(w.find("s3cret"), std::string::npos) << w;
    EXPECT_FALSE(a->addAlias("leak3", "Standard", "postgresql://ann:s3cret@db.example/shop"));
    EXPECT_TRUE(a->addAlias("fine", "Standard", "postgresql://ann@db.example/shop"));
}

TEST(ServerAliases, HostNamesUnderAServerAliasNameTablesOnly) {
    Aliases a;
    a.setBase("/ws");
    ASSERT_TRUE(a.addAlias("shop", "Standard", "postgresql:///shop?host=/run/pg"));
    ASSERT_TRUE(a.addAlias("db", "Standard", "/ws/db"));
    HostNames names(a);
    auto p = names.resolve(":SHOP:Orders", kTableExt);
    ASSERT_TRUE(p);
    auto sp = server::parseServerPath(*p);
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->uri, "postgresql:///shop?host=/run/pg");
    EXPECT_EQ(sp->name, "Orders.db");
    EXPECT_EQ(server::tableNameOf(sp->name), "Orders");
    EXPECT_EQ(tableKindOf(*p), TableKind::Server);
    EXPECT_FALSE(server::isServerPath(*names.resolve(":db:orders.db")));
    // Other extensions, folder parts and the alias itself name no table.
    for (const char* name : {":shop:orders.dbf", ":shop:a\\b.db", ":shop:orders", ":shop:"}) {
        auto q = names.resolve(name);
        ASSERT_TRUE(q) << name;
        ASSERT_TRUE(server::isServerPath(*q)) << name;
        EXPECT_FALSE(server::tableNameOf(server::parseServerPath(*q)->name)) << name;
    }
}

// ---- against the test cluster

struct ServerTableTest : ::testing::Test {
    PgCluster* pg = nullptr;
    TempDir dir{"server-table"};
    Aliases aliases;
    std::unique_ptr<HostNames> names;

    void SetUp() override {
        pg = PgCluster::get();
        if (!pg) GTEST_SKIP() << "no PostgreSQL test cluster: " << PgCluster::whyNot();
        pg->freshDatabase();
        server::closeAll();
        server::forgetFailures();
        aliases.setBase(dir.path);
        ASSERT_TRUE(aliases.addAlias("shop", "Standard", pg->uri()));
        ASSERT_TRUE(aliases.addAlias("db", "Standard", dir.path.string()));
        names = std::make_unique<HostNames>(aliases);
    }
    void TearDown() override { server::closeAll(); }

    fs::path path(const std::string& host) { return *names->resolve(host, kTableExt); }
    std::unique_ptr<TableAccess> open(const std::string& host) {
        auto t = openTable(path(host));
        EXPECT_TRUE(ok(t));
        return t ? std::move(*t) : nullptr;
    }
    static std::vector<std::string> column(TableAccess& t, int field) {
        std::vector<std::string> out;
        for (const Record& r : t.records(1, t.nRecords()).valueOr({})) out.push_back(plainText(r[field]));
        return out;
    }
};

TEST_F(ServerTableTest, ColumnTypesBecomeHostTypesAndValues) {
    pg->psql(R"(CREATE TABLE kinds (
        id integer PRIMARY KEY, code char(4), name varchar(40), note text, wide varchar(300),
        small smallint, price numeric(8,2), ratio double precision, big bigint, huge numeric(20),
        day date, at time(0), paid boolean, stamp timestamptz, doc json);
      INSERT INTO kinds VALUES
        (1, 'ab', 'Äpfel', 'long text', 'w', 7, 18.90, 0.5, 9007199254740993, 12,
         '2026-12-31', '13:45:10', true, '2026-12-31 23:00:00+01', '{"a": 1}'),
        (2, NULL, '', NULL, NULL, NULL, NULL, NULL, 42, NULL, '0044-03-15 BC', NULL, NULL, NULL, NULL);)");
    auto t = open(":shop:KINDS");
    ASSERT_TRUE(t);
    std::string types;
    for (const auto& f : t->structure().fields) types += f.type.text() + " ";
    EXPECT_EQ(types, "I A4 A40 M M S N N N M D T L M M ");
    EXPECT_EQ(t->structure().key, std::vector<std::string>{"id"});
    ASSERT_TRUE(t->home());
    Record r = *t->record();
    EXPECT_EQ(r[1], Value("ab"));  // char's padding dropped
    EXPECT_EQ(r[2], Value("Äpfel"));
    EXPECT_EQ(r[5], Value(SmallInt(7)));
    EXPECT_EQ(r[6], Value(18.9));
    EXPECT_EQ(r[8], Value("9007199254740993"));  // beyond 2^53: as stored
    EXPECT_EQ(r[10], Value(Date{2026, 12, 31}));
    EXPECT_EQ(r[11], Value(TimeOfDay{13, 45, 10}));
    EXPECT_EQ(r[12], Value(true));
    EXPECT_EQ(r[13], Value("2026-12-31 22:00:00+00"));  // ISO text in UTC
    EXPECT_TRUE(t->readOnlyReason(13));
    EXPECT_TRUE(t->readOnlyReason(14));
    EXPECT_FALSE(t->readOnlyReason(2));
    ASSERT_TRUE(t->next());
    r = *t->record();
    EXPECT_TRUE(r[1].isBlank());
    EXPECT_TRUE(r[2].isBlank());  // an empty text shows blank...
    EXPECT_EQ(r[8], Value(42.0));
    EXPECT_EQ(r[10], Value("0044-03-15 BC"));  // a date the host can't hold, as text
    // ...and stays '' when another field is written.
    r[5] = Value(SmallInt(3));
    ASSERT_TRUE(ok(t->updateRecord(r)));
    EXPECT_EQ(pg->psql("SELECT name IS NULL, name = '', small FROM kinds WHERE id = 2"), "f|t|3\n");
    // A big number kept as text is written back untouched when others change.
    ASSERT_TRUE(t->home());
    r = *t->record();
    r[12] = Value(false);
    ASSERT_TRUE(ok(t->updateRecord(r)));
    EXPECT_EQ(pg->psql("SELECT big, paid FROM kinds WHERE id = 1"), "9007199254740993|f\n");
    // A value beyond the host's numbers is only read.
    r = *t->record();
    r[8] = Value(1.0);
    EXPECT_NE(reasonOf(t->updateRecord(r)).find("only read"), std::string::npos);
    // A read-only field refuses a change, naming it.
    r = *t->record();
    r[14] = Value("{}");
    EXPECT_NE(reasonOf(t->updateRecord(r)).find("doc"), std::string::npos);
}

TEST_F(ServerTableTest, RecordsComeInTheHostsKeyOrderLikeADbCopy) {
    pg->psql("CREATE TABLE fruit (name varchar(20) PRIMARY KEY, n integer);"
             "INSERT INTO fruit VALUES ('banana', 1), ('Äpfel', 2), ('apple', 3), ('Banana', 4), ('äpfel', 5), ('Zebra', 6);");
    auto server = open(":shop:fruit");
    ASSERT_TRUE(server);
    auto local = Table::create(dir.path / "fruit.db", {{"name", {'A', 20}}, {"n", {'I'}}});
    ASSERT_TRUE(ok(local));
    ASSERT_TRUE(ok(local->index({"name"})));
    auto copy = open(":db:fruit");
    for (const Record& r : server->records(1, 10).valueOr({})) ASSERT_TRUE(ok(copy->insertRecord(r)));
    EXPECT_EQ(column(*server, 0), column(*copy, 0));
    EXPECT_EQ(column(*server, 0), (std::vector<std::string>{"apple", "Banana", "banana", "Zebra", "Äpfel", "äpfel"}));
    // A filter on the key and a search keep the same order.
    ASSERT_TRUE(ok(server->setFilter({Value("Banana")})));
    EXPECT_EQ(server->nRecords(), 1);
    ASSERT_TRUE(ok(server->setFilter({})));
    ASSERT_TRUE(server->locatePattern("name", "b.."));
    EXPECT_EQ(server->recNo(), 2);
    ASSERT_TRUE(server->locate("n", Value(LongInt(5))));
    EXPECT_EQ(server->recNo(), 6);
}

TEST_F(ServerTableTest, WritesAreCheckedByTheServerAndItsRefusalsArePassedOn) {
    pg->psql("CREATE TABLE orders (id serial PRIMARY KEY, customer varchar(30) NOT NULL, total numeric(10,2) CHECK (total >= 0));"
             "INSERT INTO orders (customer, total) VALUES ('Ann', 10), ('Bob', 20);");
    auto t = open(":shop:orders");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->nRecords(), 2);

    // A new record leaves the serial to the server and shows what it gave.
    ASSERT_TRUE(ok(t->insertRecord({Value(), Value("Cyd"), Value(5.5)})));
    EXPECT_EQ(t->fieldValue(0), Value(LongInt(3)));
    EXPECT_EQ(t->recNo(), 3);
    EXPECT_EQ(pg->psql("SELECT customer, total FROM orders WHERE id = 3"), "Cyd|5.50\n");

    // A key taken is a key violation; a constraint gives the server's message.
    auto taken = t->insertRecord({Value(LongInt(1)), Value("Dan"), Value(1.0)});
    EXPECT_EQ(taken.kind(), FailureKind::KeyViolation) << reasonOf(taken);
    auto refused = t->insertRecord({Value(LongInt(9)), Value("Eve"), Value(-1.0)});
    EXPECT_EQ(refused.kind(), FailureKind::General);
    EXPECT_NE(reasonOf(refused).find("orders_total_check"), std::string::npos) << reasonOf(refused);
    EXPECT_EQ(pg->psql("SELECT count(*) FROM orders"), "3\n");

    // Another program's change since the read: the post changes nothing.
    ASSERT_TRUE(t->home());
    Record r = *t->record();
    pg->psql("UPDATE orders SET total = 11 WHERE id = 1");
    r[2] = Value(12.0);
    auto stale = t->updateRecord(r);
    EXPECT_EQ(stale.kind(), FailureKind::ChangedByOther) << reasonOf(stale);
    EXPECT_EQ(pg->psql("SELECT total FROM orders WHERE id = 1"), "11.00\n");
    // Read again, the post goes through.
    ASSERT_TRUE(t->home());
    r = *t->record();
    EXPECT_EQ(r[2], Value(11.0));
    r[2] = Value(12.0);
    ASSERT_TRUE(ok(t->updateRecord(r)));
    EXPECT_EQ(pg->psql("SELECT total FROM orders WHERE id = 1"), "12.00\n");

    // The record check a view makes before it posts: the row version, and
    // the user's "write over it" after the question.
    ASSERT_TRUE(t->home());
    r = *t->record();
    EXPECT_TRUE(ok(checkUnchanged(*t, r)));
    pg->psql("UPDATE orders SET total = total WHERE id = 1");  // the same values, a new row version
    auto check = checkUnchanged(*t, r);
    EXPECT_EQ(check.kind(), FailureKind::ChangedByOther);
    r[1] = Value("Anna");
    ASSERT_TRUE(ok(t->updateRecord(r)));
    EXPECT_EQ(pg->psql("SELECT customer FROM orders WHERE id = 1"), "Anna\n");

    // Deleted by another program: the delete and the check say so.
    ASSERT_TRUE(t->moveToRecNo(2));
    r = *t->record();
    pg->psql("DELETE FROM orders WHERE id = 2");
    EXPECT_EQ(checkUnchanged(*t, r).kind(), FailureKind::DeletedByOther);
    auto gone = t->deleteRecord();
    EXPECT_EQ(gone.kind(), FailureKind::DeletedByOther) << reasonOf(gone);

    // A key change follows the record to its new place.
    ASSERT_TRUE(t->home());
    r = *t->record();
    r[0] = Value(LongInt(100));
    ASSERT_TRUE(ok(t->updateRecord(r)));
    EXPECT_EQ(t->recNo(), t->nRecords());
    EXPECT_EQ(t->fieldValue(0), Value(LongInt(100)));
}

TEST_F(ServerTableTest, ATableWithoutKeyIsReadOnlyAndColumnsChangedMeanwhileAreRefused) {
    pg->psql("CREATE TABLE log (line text); INSERT INTO log VALUES ('a'), ('b');"
             "CREATE TABLE items (id integer PRIMARY KEY, name varchar(10)); INSERT INTO items VALUES (1, 'x');"
             "CREATE VIEW item_names AS SELECT name FROM items;");
    auto log = open(":shop:log");
    ASSERT_TRUE(log);
    EXPECT_EQ(column(*log, 0), (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(log->readOnlyTable());
    EXPECT_NE(log->readOnlyTable()->find("no primary key"), std::string::npos);
    EXPECT_FALSE(log->insertRecord({Value("c")}));
    auto view = open(":shop:item_names");
    ASSERT_TRUE(view);
    EXPECT_EQ(column(*view, 0), std::vector<std::string>{"x"});
    EXPECT_TRUE(view->readOnlyTable());

    auto items = open(":shop:items");
    ASSERT_TRUE(items);
    pg->psql("ALTER TABLE items ADD COLUMN price numeric(6,2)");
    ASSERT_TRUE(items->home());
    auto r = *items->record();
    r[1] = Value("y");
    auto refused = items->updateRecord(r);
    EXPECT_NE(reasonOf(refused).find("were changed on the server"), std::string::npos) << reasonOf(refused);
    EXPECT_EQ(pg->psql("SELECT name FROM items"), "x\n");
    EXPECT_FALSE(items->readRecord());
}

TEST_F(ServerTableTest, ListingFindingAndTheTableOperations) {
    pg->psql("CREATE TABLE \"Orders\" (id integer PRIMARY KEY); CREATE TABLE orders (id integer PRIMARY KEY);"
             "CREATE TABLE \"a/b\" (id integer); CREATE TABLE kunden (nr integer PRIMARY KEY, name varchar(20));"
             "INSERT INTO kunden VALUES (1, 'Ann'), (2, 'Bob'); INSERT INTO orders VALUES (7);");
    ASSERT_TRUE(ok(enumFileList(*names, ":shop:*.*", ":db:fselect")));
    auto listed = open(":db:fselect");
    EXPECT_EQ(column(*listed, 0), (std::vector<std::string>{"kunden.db", "Orders.db", "orders.db"}));

    // Found as a file is: the exact name first, else regardless of case.
    EXPECT_TRUE(isFile(*names, ":shop:KUNDEN.db"));
    EXPECT_FALSE(isFile(*names, ":shop:kunden.dbf"));
    EXPECT_FALSE(isFile(*names, ":shop:nothing.db"));
    auto exact = open(":shop:orders");
    EXPECT_EQ(exact->nRecords(), 1);
    auto other = open(":shop:Orders");
    EXPECT_EQ(other->nRecords(), 0);

    // Delete is refused; Empty empties in one statement; Create and Index
    // map the host types.
    FilesInUse none;
    EXPECT_EQ(reasonOf(deleteFile(*names, ":shop:kunden.db", none)), server::kDropRefused);
    auto kunden = open(":shop:kunden");
    ASSERT_TRUE(ok(kunden->empty()));
    EXPECT_EQ(kunden->nRecords(), 0);
    EXPECT_EQ(pg->psql("SELECT count(*) FROM kunden"), "0\n");
    ASSERT_TRUE(ok(createTable(path(":shop:made"), {{"Name", {'A', 40}}, {"Price", {'N'}}, {"Qty", {'S'}},
                                                    {"Nr", {'I'}}, {"Day", {'D'}}, {"At", {'T'}},
                                                    {"Paid", {'L'}}, {"Note", {'M'}}})));
    EXPECT_EQ(pg->psql("SELECT string_agg(format_type(atttypid, atttypmod), ',' ORDER BY attnum) FROM pg_attribute "
                       "WHERE attrelid = 'made'::regclass AND attnum > 0"),
              "character varying(40),double precision,smallint,integer,date,time without time zone,boolean,text\n");
    auto made = open(":shop:made");
    ASSERT_TRUE(made->readOnlyTable());
    ASSERT_TRUE(ok(made->index({"Name"})));
    EXPECT_FALSE(made->readOnlyTable());
    ASSERT_TRUE(ok(made->insertRecord({Value("Tea"), Value(2.5), Value(), Value(), Value(), Value(), Value(true), Value()})));
    EXPECT_EQ(pg->psql("SELECT \"Name\", \"Price\", \"Paid\" FROM made"), "Tea|2.5|t\n");
    TCursor tc;
    ASSERT_TRUE(ok(tc.open(path(":shop:made"))));
    EXPECT_EQ(tc.nRecords(), 1);
}

TEST_F(ServerTableTest, AServerThatGoesAwayIsNotReachableAtOnceAndNothingIsLost) {
    pg->psql("CREATE TABLE items (id integer PRIMARY KEY, name varchar(10)); INSERT INTO items VALUES (1, 'x'), (2, 'y');");
    auto t = open(":shop:items");
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->home());
    Record r = *t->record();
    pg->stop();
    r[1] = Value("z");
    auto lost = t->updateRecord(r);
    // Found lost by a read before the write: opened again once, which fails.
    EXPECT_NE(reasonOf(lost).find("not reachable"), std::string::npos) << reasonOf(lost);
    EXPECT_EQ(lost.kind(), FailureKind::General);
    // The failed connection is remembered: the next one answers at once, and
    // a listing or a search by name finds nothing there, without waiting.
    auto again = openTable(path(":shop:items"));
    EXPECT_NE(reasonOf(again).find("not reachable"), std::string::npos) << reasonOf(again);
    ASSERT_TRUE(pg->restart());
    EXPECT_FALSE(isFile(*names, ":shop:items.db"));  // still remembered
    auto listing = enumFileList(*names, ":shop:*.*", ":db:fselect");
    EXPECT_NE(reasonOf(listing).find("not reachable"), std::string::npos);
    server::forgetFailures();
    EXPECT_TRUE(isFile(*names, ":shop:items.db"));
    EXPECT_EQ(pg->psql("SELECT name FROM items ORDER BY id"), "x\ny\n");
    // The handle open all along reads and writes again on a new connection.
    ASSERT_TRUE(t->home());
    r = *t->record();
    EXPECT_EQ(r[1], Value("x"));
    r[1] = Value("z");
    EXPECT_TRUE(ok(t->updateRecord(r)));
    EXPECT_EQ(pg->psql("SELECT name FROM items WHERE id = 1"), "z\n");
}

// A connection lost after a post was sent: the post is not sent again, and
// its failure says that its outcome is not known.
TEST_F(ServerTableTest, APostWhoseConnectionIsLostAfterSendingHasAnUnknownOutcome) {
    pg->psql("CREATE TABLE items (id integer PRIMARY KEY, name varchar(10)); INSERT INTO items VALUES (1, 'x');");
    auto t = open(":shop:items");
    ASSERT_TRUE(t && t->home());
    Record r = *t->record();
    r[1] = Value("y");
    // Another session holds the record while this post waits for it, then
    // ends this program's connection.
    std::thread other([&] {
        pg->psql("BEGIN; SELECT * FROM items WHERE id = 1 FOR UPDATE; SELECT pg_sleep(2);"
                 "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'zorbel'; COMMIT;");
    });
    // The post goes once the other session holds the record.
    for (int i = 0; i < 200 && pg->psql("SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(2)%' "
                                        "AND state = 'active' AND pid <> pg_backend_pid()") != "1\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto sent = t->updateRecord(r);
    other.join();
    EXPECT_NE(reasonOf(sent).find("whether it was made is not known"), std::string::npos) << reasonOf(sent);
    EXPECT_EQ(pg->psql("SELECT name FROM items"), "x\n");
}

}  // namespace
}  // namespace host::data
