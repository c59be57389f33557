// Every change kind run on the same records in a host table and in a dBASE
// file: each query leaves both holding the same records, the ones it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/data/aliases.h"
#include "host/data/table_access.h"
#include "host/data/dbase/dbf_file.h"
#include "host/query/query.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::query {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// The temp folder is both the base of the aliases and what :db: stands for, so ":db:t.db" and
// ":db:t.dbf" name the two files built here from one list of records. A query changes the files it
// runs on, so a BothKinds serves one case only.
struct BothKinds {
    TempDir dir{"change-kinds"};
    data::Aliases aliases;
    BothKinds() {
        aliases.setBase(dir.path);
        aliases.addAlias("db", "Standard", dir.path.string());
        std::vector<data::Record> records;
        for (int i = 0; i < 20; ++i) records.push_back({Value(double(i)), Value("n" + std::to_string(i))});
        makeTable(dir.path / "t.db", {{"QTY", {'N', 0}}, {"NAME", {'A', 10}}}, {}, records);
        auto f = data::dbase::DbfFile::create(dir.path / "t.dbf", {{"QTY", 'N', 5, 0}, {"NAME", 'C', 10, 0}},
                                              data::dbase::CodePage::Cp437);
        // A constructor can't hold gtest's fatal ASSERT macros, since they return a value-less
        // result; the failure is recorded and the return keeps f from being used.
        EXPECT_TRUE(f) << f.reason();
        if (!f) return;
        f->setSync(false);
        for (const auto& r : records) EXPECT_TRUE(f->append(r));
    }
    // The header gives body rows their columns: cell 2 is QTY, cell 3 is NAME. A text that doesn't
    // parse comes back as the same kind of failure as a run that fails.
    Result<> run(const std::string& table, const std::string& body) {
        auto q = Query::parse(":db:" + table + " | QTY | NAME\n" + body);
        HOST_TRY(q);
        data::HostNames names(aliases);
        return q->executeQBE(names);
    }
    // Reads the file afresh, in the table's own order; 1000 is well above the 20 records and the
    // one that a case inserts. A failed open or read is recorded as a test failure, so its empty
    // list can't pass unnoticed.
    Rows rows(const std::string& table) {
        auto t = data::openTable(dir.path / table);
        EXPECT_TRUE(t) << t.reason();
        Rows out;
        if (!t) return out;
        auto all = (*t)->records(1, 1000);
        EXPECT_TRUE(all) << all.reason();
        if (all)
            for (const auto& r : *all) out.push_back(plainText(r[0]) + "|" + plainText(r[1]));
        return out;
    }
};

// Keeps the order of creation, as the lists are compared position by position: without({0, 2})
// starts "1|n1", "3|n3".
Rows without(std::vector<int> gone) {
    Rows out;
    for (int i = 0; i < 20; ++i)
        if (std::find(gone.begin(), gone.end(), i) == gone.end())
            out.push_back(std::to_string(i) + "|n" + std::to_string(i));
    return out;
}

TEST(ChangeKinds, EachChangeLeavesBothTableKindsAlike) {
    struct Case {
        const char* body;
        Rows expected;  // empty: only compared between the kinds
    };
    // The last case shows that rows run in order: 2 becomes 40, a number no record had before, and
    // the delete row then finds it, so just record 2 is gone.
    const Case cases[] = {
        {"delete | 0 or 2 |", without({0, 2})},
        {"delete | 0 or 2 or 4 or 6 |", without({0, 2, 4, 6})},
        {"delete | > 15 |", without({16, 17, 18, 19})},
        {"delete | < 10 |\ndelete | > 17 |", without({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 18, 19})},
        {"changeto | 3 or 5 | changeto x", {}},
        {"delete | 1 or 3 |\nchangeto | > 16 | changeto big", {}},
        {"insert | 42 | new\ndelete | 0 or 19 |", {}},
        {"changeto | 2, changeto 40 |\ndelete | 40 |", without({2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        BothKinds w;
        auto db = w.run("t.db", c.body);
        auto dbf = w.run("t.dbf", c.body);
        ASSERT_TRUE(db) << db.reason();
        ASSERT_TRUE(dbf) << dbf.reason();
        const Rows stored = w.rows("t.db");
        if (!c.expected.empty()) {
            EXPECT_EQ(stored, c.expected);
        }
        EXPECT_EQ(w.rows("t.dbf"), stored);
    }
}

}  // namespace
}  // namespace host::query
