// The rows a cursor reads ahead are kept as SQLite stored them and turned
// into values field by field as they are read. A scan that reads some
// fields, then others, then whole records or a page, gets what the field
// codec reads from each column, whatever storage class another program
// left there, and sees another handle's write made in between.
#include <gtest/gtest.h>

#include "host/data/connection.h"
#include "host/data/cursor.h"
#include "tests/support/result_check.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::data {
namespace {

constexpr int kRows = 3000;

const std::vector<FieldDef> kFields = {{"No", {'I', 0}},    {"Name", {'A', 20}}, {"Amount", {'N', 0}},
                                       {"Small", {'S', 0}}, {"Day", {'D', 0}},   {"At", {'T', 0}},
                                       {"Paid", {'L', 0}},  {"Note", {'M', 0}}};

// Keyed on No; every few rows a column holds what another program put
// there: a number in an alpha field, text in a number field, dates and
// times out of range, a blob memo, NULLs and ''.
std::filesystem::path mixedTable(const std::filesystem::path& file) {
    makeTable(file, kFields, {"No"});
    auto c = Connection::open(file, Connection::Mode::Existing);
    EXPECT_TRUE(ok(c));
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
        ") INSERT INTO records SELECT i,"
        " CASE i % 7 WHEN 0 THEN 42 WHEN 1 THEN 2.5 WHEN 2 THEN '' WHEN 3 THEN NULL ELSE 'name ' || i END,"
        " CASE i % 5 WHEN 0 THEN 'x' WHEN 1 THEN NULL WHEN 2 THEN i ELSE i * 0.25 END,"
        " (i * 37) % 70000 - 35000,"
        " CASE i % 4 WHEN 0 THEN 20261231 WHEN 1 THEN 20261399 WHEN 2 THEN NULL ELSE 19991 END,"
        " CASE i % 3 WHEN 0 THEN 86399 WHEN 1 THEN 90000 ELSE i END,"
        " i % 3,"
        " CASE i % 6 WHEN 0 THEN X'626C6F62' WHEN 1 THEN NULL ELSE replace(hex(zeroblob(i % 150)), '00', 'mm') END"
        " FROM n";
    EXPECT_TRUE(ok((*c)->exec(fill)));
    return file;
}

TEST(CursorRows, FieldsReadAsTheScanGoesAreThoseOfTheRecordsReadWhole) {
    TempDir dir;
    auto file = mixedTable(dir.path / "mixed.db");
    auto reference = Cursor::open(file);
    ASSERT_TRUE(ok(reference));
    // Read straight through, record by record, as the field codec reads a row.
    std::vector<Record> want = reference->records(1, kRows).value();
    ASSERT_EQ(want.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(want[0][1], Value(std::string("2.5")));  // the foreign number in the alpha field, as text
    EXPECT_EQ(want[4][2], Value());                     // the text in the number field: blank

    auto scan = Cursor::open(file);
    auto other = Cursor::open(file);
    ASSERT_TRUE(ok(scan) && ok(other));
    // Which fields the scan reads, by record number: the set changes as it goes.
    auto fieldsAt = [](long n) -> std::vector<int> {
        if (n <= 500) return {2};
        if (n <= 1500) return {2, 1, 4};
        if (n <= 2600 && n > 2000) return {};
        return {7, 6, 3, 5, 0};
    };
    long n = 1;
    for (bool more = scan->home(); more; more = scan->next(), ++n) {
        ASSERT_EQ(scan->recNo(), n);
        const Record& r = want[n - 1];
        for (int f : fieldsAt(n)) {
            ASSERT_EQ(scan->fieldValue(f), r[f]) << "record " << n << " field " << f;
        }
        if (n > 1500 && n <= 2000) {
            ASSERT_EQ(scan->readRecord().value(), r) << "record " << n;
        }
        if (n == 700) {
            // A page read in the middle, as a view shows one.
            auto page = scan->records(690, 12).value();
            ASSERT_EQ(page, std::vector<Record>(want.begin() + 689, want.begin() + 701));
        }
        if (n == 1000 || n == 2300) {
            // Another handle changes a record ahead of the scan.
            ASSERT_TRUE(other->moveToRecNo(n + 200));
            Record changed = want[n + 199];
            changed[2] = Value(-1.5);
            changed[7] = Value(std::string("changed"));
            ASSERT_TRUE(ok(other->updateRecord(changed)));
            want[n + 199] = other->readRecord().value().value();
            ASSERT_EQ(want[n + 199][2], Value(-1.5));
        }
    }
    EXPECT_EQ(n - 1, kRows);
    EXPECT_FALSE(scan->next());
    EXPECT_EQ(scan->recNo(), kRows);
}

}  // namespace
}  // namespace host::data
