// Tables written by other programs: values of every SQLite storage class in
// a key column. A cursor passes over each of them in SQLite's order of the
// column (numbers, then text in the host's order, then blobs), and never
// stands still.
#include <gtest/gtest.h>

#include "host/data/connection.h"
#include "host/data/cursor.h"
#include "host/data/tcursor.h"
#include "tests/support/first_layout.h"
#include "tests/support/result_check.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::data {
namespace {

const std::vector<FieldDef> kConfig = {{"Category", {'A', 1}}, {"Value", {'A', 40}}};

// An fconfig whose Value column holds, beside text, what another program
// put there: a blob, an integer and a real; in the first layout or in the
// present one (where that program fills the sort keys as it likes).
std::filesystem::path foreignConfig(const std::filesystem::path& file, int layout) {
    if (layout == 1) makeFirstLayoutTable(file, true);
    else makeTable(file, kConfig, {"Category", "Value"});
    {
        auto c = Cursor::open(file);
        EXPECT_TRUE(ok(c->insertRecord({Value("H"), Value("50")})));
        EXPECT_TRUE(ok(c->insertRecord({Value("P"), Value(":form:")})));
    }
    auto c = Connection::open(file, Connection::Mode::Existing);
    const std::string rows = "('H', X'00FF41'), ('H', 7), ('H', 2.5), ('P', X'42')";
    EXPECT_TRUE(ok((*c)->exec(layout == 1 ? "INSERT INTO records(c0, c1) VALUES" + rows
                                          : "INSERT INTO records(c0, c1, c0_key, c1_key) SELECT column1, column2, "
                                            "lower(column1), column2 FROM (VALUES" + rows + ")")));
    return file;
}

class ForeignValues : public ::testing::TestWithParam<int> {};

TEST_P(ForeignValues, AScanPassesOverEveryStorageClassInAKeyColumn) {
    TempDir dir;
    auto file = foreignConfig(dir.path / "fconfig.db", GetParam());
    TCursor tc;
    ASSERT_TRUE(ok(tc.open(file)));
    std::vector<std::string> seen;
    tc.scan([&](TCursor& c) {
        seen.push_back(plainText(*c.field("Category")) + ":" + std::to_string(c.recNo()));
        return seen.size() < 20;  // a cursor that stands still would go on for ever
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"H:1", "H:2", "H:3", "H:4", "P:5", "P:6"}));

    // Backwards, and from a record number, alike.
    auto c = Cursor::open(file);
    ASSERT_TRUE(c->end());
    int steps = 0;
    while (c->prior() && steps < 20) ++steps;
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(c->recNo(), 1);
    for (long n = 1; n <= 6; ++n) {
        ASSERT_TRUE(c->moveToRecNo(n));
        EXPECT_EQ(c->recNo(), n);
    }
    EXPECT_EQ(c->records(3, 10).valueOr({}).size(), 4u);
    ASSERT_TRUE(ok(c->setFilter({Value("H")})));
    EXPECT_EQ(c->nRecords(), 4);
    ASSERT_TRUE(c->end());
    EXPECT_EQ(c->recNo(), 4);
    // The foreign record can be changed and deleted like any other.
    ASSERT_TRUE(c->deleteRecord());
    EXPECT_EQ(c->nRecords(), 3);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ForeignValues, ::testing::Values(1, 2));

}  // namespace
}  // namespace host::data
