// A .dbf that another program writes while the host reads it: python3-dbf,
// run as a process of its own, appends, changes and deletes records, and
// plain python cuts the file short, between two pages of a view and
// between two runs of a scan. The next page or run reads what the file
// holds then, and a file cut short fails with its reason instead of
// showing the records it no longer holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/data/dbase/dbase_table.h"
#include "tests/support/dbf_peer.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace host::data::dbase {
namespace {

namespace fs = std::filesystem;

constexpr long kPage = 12;

struct DbaseOtherWriter : ::testing::Test {
    TempDir dir{"dbase-other-writer"};
    fs::path file = dir.path / "t.dbf";

    // Records N = 0..29.
    void SetUp() override {
        auto f = DbfFile::create(file, {{"N", 'N', 6, 0}, {"NAME", 'C', 10, 0}});
        ASSERT_TRUE(ok(f));
        f->setSync(false);
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(ok(f->append({Value(double(i)), Value("r" + std::to_string(i))})));
    }

    // Runs python3 on `code` with the table's path as `path`; its output.
    std::string python(const std::string& code) {
        const std::string script = "import sys, os\npath = sys.argv[1]\n" + code;
        const fs::path py = dir.path / "other.py";
        FILE* out = std::fopen(py.c_str(), "w");
        if (!out) return "cannot write the script";
        std::fputs(script.c_str(), out);
        std::fclose(out);
        return ::peer::runCommand("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' 2>&1");
    }

    static std::vector<int> numbers(const std::vector<Record>& rows) {
        std::vector<int> out;
        for (const auto& r : rows) out.push_back(r[0].isBlank() ? -1 : static_cast<int>(r[0].asNumber()));
        return out;
    }
};

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct WriteCase {
    const char* name;
    const char* python;  // run with python3-dbf between the first page and the second
    long count;          // records the view counts then
    std::vector<int> page2, page3;
};

TEST_F(DbaseOtherWriter, AnAppendAChangeOrADeleteBetweenTwoPagesShowsOnTheNextPage) {
    if (!::peer::haveDbf()) GTEST_SKIP() << "python3-dbf is not installed (scripts/install-deps.sh installs it)";
    const std::string open = "import dbf\nt = dbf.Table(path)\nt.open(dbf.READ_WRITE)\n";
    const std::vector<WriteCase> cases = {
        {"append", "for i in range(100, 103): t.append({'n': i, 'name': 'r%d' % i})\n", 33, range(12, 23),
         range(24, 29) + std::vector<int>{100, 101, 102}},
        // The file's modification time is put back: the change shows all the same.
        {"change in place",
         "st = os.stat(path)\ndbf.write(t[14], n=999)\nt.close()\nos.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))\n",
         30, std::vector<int>{12, 13, 999} + range(15, 23), range(24, 29)},
        {"delete", "dbf.delete(t[13])\n", 29, std::vector<int>{12} + range(14, 24), range(25, 29)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto t = DbaseTable::open(file);
        ASSERT_TRUE(ok(t));
        DbaseTable& view = **t;
        auto page1 = view.records(1, kPage);
        ASSERT_TRUE(ok(page1));
        EXPECT_EQ(range(0, 11), numbers(*page1));
        ASSERT_TRUE(view.moveToRecNo(12));
        EXPECT_EQ("r11", plainText(view.fieldValue(1)));

        const std::string said = python(open + c.python + "t.close()\n");
        ASSERT_EQ("", said);

        auto page2 = view.records(kPage + 1, kPage);
        ASSERT_TRUE(ok(page2));
        EXPECT_EQ(c.page2, numbers(*page2));
        EXPECT_EQ(c.count, view.nRecords());
        auto page3 = view.records(2 * kPage + 1, kPage);
        ASSERT_TRUE(ok(page3));
        EXPECT_EQ(c.page3, numbers(*page3));
        // The current record is read anew once the view moves on to it.
        ASSERT_TRUE(view.moveToRecNo(15));
        EXPECT_EQ(c.page2[2], static_cast<int>(view.fieldValue(0).asNumber()));
    }
}

TEST_F(DbaseOtherWriter, AScanTakesInWhatAnotherProgramWroteAtItsNextRun) {
    if (!::peer::haveDbf()) GTEST_SKIP() << "python3-dbf is not installed (scripts/install-deps.sh installs it)";
    auto t = DbaseTable::open(file);
    ASSERT_TRUE(ok(t));
    DbaseTable& scan = **t;
    std::vector<int> seen;
    for (bool more = scan.home(); more; more = scan.next()) {
        seen.push_back(static_cast<int>(scan.fieldValue(0).asNumber()));
        if (seen.size() == 2) {
            // Well past the run being read, and at the end of the file.
            ASSERT_EQ("", python("import dbf\nt = dbf.Table(path)\nt.open(dbf.READ_WRITE)\n"
                                 "dbf.delete(t[25])\nt.append({'n': 100, 'name': 'r100'})\nt.close()\n"));
        }
    }
    EXPECT_EQ(range(0, 24) + range(26, 29) + std::vector<int>{100}, seen);
}

TEST_F(DbaseOtherWriter, AFileCutShortUnderAViewOrAScanFailsItsNextReadWithTheReason) {
    auto v = DbaseTable::open(file);
    auto s = DbaseTable::open(file);
    ASSERT_TRUE(ok(v) && ok(s));
    DbaseTable& view = **v;
    DbaseTable& scan = **s;
    ASSERT_TRUE(ok(view.records(1, kPage)));
    const std::size_t recordSize = DbfFile::open(file)->header().recordSize;

    std::vector<int> seen;
    for (bool more = scan.home(); more; more = scan.next()) {
        const Value n = scan.fieldValue(0);
        if (n.kind() != Value::Kind::Number) break;
        seen.push_back(static_cast<int>(n.asNumber()));
        if (seen.size() == 2) {
            // Five records' bytes go; the header still counts thirty.
            ASSERT_EQ("", python("os.truncate(path, os.path.getsize(path) - 1 - 5 * " + std::to_string(recordSize) +
                                 ")\n"));
            auto page2 = view.records(kPage + 1, kPage);
            ASSERT_FALSE(page2.ok());
            EXPECT_NE(std::string::npos, page2.reason().find("truncated")) << page2.reason();
        }
    }
    // The scan may finish the run it had read, of records the file still
    // holds, and stops where it would read again.
    ASSERT_LE(seen.size(), 25u);
    EXPECT_EQ(range(0, static_cast<int>(seen.size()) - 1), seen);
    for (DbaseTable* t : {&view, &scan}) {
        auto current = t->readRecord();
        ASSERT_FALSE(current.ok());
        EXPECT_NE(std::string::npos, current.reason().find("truncated")) << current.reason();
        EXPECT_EQ(0, t->nRecords());
        EXPECT_FALSE(t->hasRecord());
        EXPECT_FALSE(t->next());
    }
}

}  // namespace
}  // namespace host::data::dbase
