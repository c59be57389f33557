// Queries by example on a dBASE file: deleting, inserting, changing and
// selecting come out as on the host's own tables, and a query that cannot
// run to its end leaves the file as it was (the file has no transactions:
// its query table holds the changes until commit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "host/data/aliases.h"
#include "host/data/dbase/dbf_file.h"
#include "host/data/dbase/rollback_file.h"
#include "host/query/query.h"
#include "host/query/query_table.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace host::query {
namespace {

namespace fs = std::filesystem;
using data::Record;
using data::dbase::DbfFile;

struct DbaseQueryTest : ::testing::Test {
    TempDir dir{"dbase-query"};
    fs::path file = dir.path / "preise.dbf";
    data::Aliases aliases;

    void SetUp() override {
        auto f = DbfFile::create(file, {{"ARTIKEL", 'C', 10, 0}, {"PREIS", 'N', 7, 2}, {"DA", 'L', 1, 0}},
                                 data::dbase::CodePage::Cp437);
        ASSERT_TRUE(f) << f.reason();
        f->setSync(false);
        const char* names[] = {"K\xC3\xA4se", "Brot", "Milch", "\xC3\x96l"};
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(f->append({Value(names[i]), Value(1.5 * (i + 1)), Value(i % 2 == 0)}));
        ASSERT_TRUE(f->setDeleted(2, true));
        aliases.setBase(dir.path);
        aliases.addAlias("db", "Standard", dir.path.string());
    }

    Result<std::vector<std::string>> run(const std::string& text) {
        auto q = Query::parse(text);
        HOST_TRY(q);
        data::HostNames names(aliases);
        HOST_TRY(q->executeQBE(names));
        std::vector<std::string> out;
        for (const Record& r : q->answer()) {
            std::string line;
            for (const Value& v : r) line += (line.empty() ? "" : "|") + plainText(v);
            out.push_back(line);
        }
        return out;
    }

    std::vector<std::string> stored() {
        auto f = DbfFile::open(file);
        std::vector<std::string> out;
        for (std::uint32_t i = 0; i < f->recordCount(); ++i)
            out.push_back((*f->isDeleted(i) ? "*" : "") + plainText(f->read(i)->at(0)) + "|" +
                          plainText(f->read(i)->at(1)));
        return out;
    }
};

TEST_F(DbaseQueryTest, ChangesAndSelectsLikeOnTheHostsTables) {
    auto r = run(":db:preise.dbf | ARTIKEL | PREIS\nloeschen | Brot |\neinfuegen | Tee | 2.2\n"
                 "aendern | \xC3\x96l | changeto 9.5");
    ASSERT_TRUE(r) << r.reason();
    // Deleting flags the record; the new one goes to the end of the file.
    EXPECT_EQ(stored(), (std::vector<std::string>{"K\xC3\xA4se|1.5", "*Brot|3", "*Milch|4.5", "\xC3\x96l|9.5",
                                                   "Tee|2.2"}));
    auto a = run(":db:preise.dbf | ARTIKEL | PREIS | DA\n | check | check > 2 | ");
    ASSERT_TRUE(a) << a.reason();
    EXPECT_EQ(*a, (std::vector<std::string>{"Tee|2.2", "\xC3\x96l|9.5"}));
}

TEST_F(DbaseQueryTest, AQueryThatCannotRunChangesNoByte) {
    const std::string before = readBytes(file);
    struct Case {
        std::string query, where, reason;
    };
    const Case cases[] = {
        // The deletion would come first; the insertion's text is too long.
        {":db:preise.dbf | ARTIKEL\nloeschen | Brot\neinfuegen | \"Schokoladenkuchen\"", "line 3, cell 2: ", "ARTIKEL"},
        // The euro sign is not in cp437.
        {":db:preise.dbf | ARTIKEL | PREIS\naendern | Brot, changeto \"Brot \xE2\x82\xAC\" |", "line 2, cell 2: ", "cp437"},
        {":db:preise.dbf | PREIS\naendern | > 1, changeto 123456", "line 2, cell 2: ", "PREIS (width 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto r = run(c.query);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.reason().rfind(c.where, 0), 0u) << r.reason();
        EXPECT_NE(r.reason().find(c.reason), std::string::npos) << r.reason();
        EXPECT_EQ(readBytes(file), before);
    }
}

// Another program changes or deletes a record between the query's read and
// its commit (before or after the query's own change of it): the commit
// fails of that kind and the file keeps every byte; a commit that works
// leaves no rollback file.
TEST_F(DbaseQueryTest, AChangeGoesOnlyToTheRecordAsTheQueryReadIt) {
    struct Case {
        const char* name;
        std::function<void(DbfFile&)> other;
        FailureKind kind;
        bool beforeTheChange = false;
    };
    const Case cases[] = {
        {"changed", [](DbfFile& f) { ASSERT_TRUE(f.write(3, {Value("Tee"), Value(6.0), Value(false)})); },
         FailureKind::ChangedByOther},
        {"deleted", [](DbfFile& f) { ASSERT_TRUE(f.setDeleted(0, true)); }, FailureKind::DeletedByOther},
        {"changed before the query's change",
         [](DbfFile& f) { ASSERT_TRUE(f.write(3, {Value("Tee"), Value(6.0), Value(false)})); },
         FailureKind::ChangedByOther, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto t = openDbaseQueryTable(file);
        ASSERT_TRUE(t) << t.reason();
        ASSERT_TRUE((*t)->begin());
        auto rows = (*t)->readAll();
        ASSERT_TRUE(rows);
        ASSERT_EQ(3u, rows->size());
        auto other = DbfFile::open(file);
        ASSERT_TRUE(other);
        if (c.beforeTheChange) c.other(*other);
        // The query deletes the first record and changes the last.
        ASSERT_TRUE((*t)->update(2, {Value("Saft"), Value(1.0), Value(true)}, (*rows)[2]));
        ASSERT_TRUE((*t)->remove(0, (*rows)[0]));
        if (!c.beforeTheChange) c.other(*other);
        const std::string before = readBytes(file);
        Result<> committed = (*t)->commit();
        ASSERT_FALSE(committed);
        EXPECT_EQ(c.kind, committed.kind()) << committed.reason();
        EXPECT_EQ(before, readBytes(file));
    }
    SetUp();
    auto t = openDbaseQueryTable(file);
    ASSERT_TRUE(t && (*t)->begin());
    auto rows = (*t)->readAll();
    ASSERT_TRUE(rows);
    ASSERT_TRUE((*t)->update(0, {Value("Saft"), Value(1.0), Value(true)}, (*rows)[0]));
    ASSERT_TRUE((*t)->commit());
    EXPECT_EQ("Saft|1", stored()[0]);
    EXPECT_FALSE(fs::exists(data::dbase::RollbackFile::pathFor(file)));
}

// Whether another file description of the file is kept out of writing it
// (some program holds the file's write lock).
bool writeLocked(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool held = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    if (fd >= 0) ::close(fd);
    return held;
}

// A query that changes the file holds its write lock while it reads it, not
// only while it writes: the lock is seen held as the query looks at its
// limits during its pass over the records, and is let go at its end.
TEST_F(DbaseQueryTest, AChangeHoldsTheLockFromItsFirstReadToItsLastWrite) {
    {
        auto f = DbfFile::open(file);
        ASSERT_TRUE(f);
        f->setSync(false);
        for (int i = 0; i < 5000; ++i) ASSERT_TRUE(f->append({Value("Tee"), Value(1.0), Value(false)}));
    }
    int looks = 0, locked = 0;
    QueryLimits limits;
    limits.interrupted = [&] {
        ++looks;
        locked += writeLocked(file) ? 1 : 0;
        return false;
    };
    auto q = Query::parse(":db:preise.dbf | ARTIKEL | PREIS\nchangeto | Tee | changeto 2");
    ASSERT_TRUE(q);
    q->setLimits(limits);
    data::HostNames names(aliases);
    auto done = q->executeQBE(names);
    ASSERT_TRUE(done.ok()) << done.reason();
    EXPECT_EQ(5000, q->outcome().changed);
    EXPECT_GT(looks, 0);
    EXPECT_EQ(locked, looks);
    EXPECT_FALSE(writeLocked(file));
}

}  // namespace
}  // namespace host::query
