// One dBASE file shared with another program: two handles of their own (as
// two programs hold it) append and write without losing each other's
// records, a write waits for another holder of the lock and then fails as
// busy, a cursor's post over a record changed or deleted since it was read
// fails of that kind and the cursor then reads the record as it is, and the
// rollback file a killed write leaves is played back, or only removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "host/data/dbase/dbase_table.h"
#include "host/data/dbase/rollback_file.h"
#include "host/data/tcursor.h"
#include "tests/support/file_bytes.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace host::data::dbase {
namespace {

namespace fs = std::filesystem;

struct DbaseSharing : ::testing::Test {
    TempDir dir{"dbase-sharing"};
    fs::path file = dir.path / "t.dbf";

    // Records N = 0..count-1 with a memo each.
    void make(int count) {
        auto f = DbfFile::create(file, {{"N", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
        ASSERT_TRUE(ok(f));
        f->setSync(false);
        for (int i = 0; i < count; ++i) ASSERT_TRUE(ok(f->append({Value(double(i)), Value("memo " + std::to_string(i))})));
    }

    std::vector<std::string> numbers() {
        std::vector<std::string> out;
        auto t = DbaseTable::open(file);
        EXPECT_TRUE(ok(t));
        if (!t) return out;
        auto rows = (*t)->records(1, (*t)->nRecords());
        EXPECT_TRUE(ok(rows));
        for (const auto& r : rows.valueOr({})) out.push_back(plainText(r[0]));
        return out;
    }
};

TEST_F(DbaseSharing, AHandleThatReadTheFileEarlierWritesAfterTheOthersAppendsAndKeepsTheirCount) {
    make(2);
    auto a = DbfFile::open(file);
    auto b = DbfFile::open(file);
    ASSERT_TRUE(ok(a));
    ASSERT_TRUE(ok(b));
    for (int i = 10; i < 13; ++i) ASSERT_TRUE(ok(b->append({Value(double(i)), Value::blank()})));
    // a still counts 2 records: its writes read the header again first.
    auto at = a->append({Value(99.0), Value::blank()});
    ASSERT_TRUE(ok(at));
    EXPECT_EQ(5u, *at);
    ASSERT_TRUE(ok(b->append({Value(13.0), Value::blank()})));
    ASSERT_TRUE(ok(a->write(0, {Value(7.0), Value("new")})));
    ASSERT_TRUE(ok(a->setDeleted(1, true)));
    EXPECT_EQ((std::vector<std::string>{"7", "10", "11", "12", "99", "13"}), numbers());
}

TEST_F(DbaseSharing, AWriteWaitsForAnotherHolderOfTheLockThenFailsAsBusyWritingNothing) {
    make(1);
    const std::string before = readBytes(file);
    const int other = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    ASSERT_EQ(0, ::fcntl(other, F_OFD_SETLK, &l));
    auto t = DbaseTable::open(file);
    ASSERT_TRUE(ok(t));
    for (auto write : {+[](DbaseTable& x) { return x.insertRecord({Value(1.0), Value::blank()}); },
                       +[](DbaseTable& x) { return x.pack(); }}) {
        Result<> r = write(**t);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(FailureKind::Busy, r.kind());
        EXPECT_EQ("the table is busy (another program is using it)", r.reason());
    }
    EXPECT_EQ(before, readBytes(file));
    ::close(other);  // the lock goes with it
    EXPECT_TRUE(ok((*t)->insertRecord({Value(1.0), Value::blank()})));
}

TEST_F(DbaseSharing, APostOverARecordAnotherProgramChangedOrDeletedFailsOfThatKindAndTheCursorReadsItAnew) {
    make(2);
    TCursor tc;
    ASSERT_TRUE(ok(tc.open(file)));
    auto other = DbfFile::open(file);  // writes as another program does: this one's handles are not told
    ASSERT_TRUE(ok(other));

    ASSERT_TRUE(ok(tc.edit()));
    EXPECT_EQ("0", plainText(tc.fieldAt(0)));
    ASSERT_TRUE(ok(other->write(0, {Value(5.0), Value("memo 0")})));
    // The change is made from the value read, and checked against it.
    ASSERT_TRUE(ok(tc.setField("N", Value(plainText(tc.fieldAt(0)) == "0" ? 1.0 : -1.0))));
    Result<> posted = tc.endEdit();
    ASSERT_FALSE(posted.ok());
    EXPECT_EQ(FailureKind::ChangedByOther, posted.kind());
    EXPECT_EQ("5", plainText(tc.fieldAt(0)));  // the change is gone, the record as stored now
    ASSERT_TRUE(ok(tc.setField("N", Value(6.0))));
    EXPECT_TRUE(ok(tc.endEdit()));

    ASSERT_TRUE(ok(tc.edit()));
    ASSERT_TRUE(ok(tc.setField("N", Value(8.0))));
    ASSERT_TRUE(ok(other->setDeleted(0, true)));
    posted = tc.endEdit();
    ASSERT_FALSE(posted.ok());
    EXPECT_EQ(FailureKind::DeletedByOther, posted.kind());
    EXPECT_EQ((std::vector<std::string>{"1"}), numbers());
    // A cursor closed over such a record says why it dropped it.
    ASSERT_TRUE(ok(tc.home()));
    ASSERT_TRUE(ok(tc.setField("N", Value(9.0))));
    ASSERT_TRUE(ok(other->write(1, {Value(3.0), Value("memo 1")})));
    Result<> closed = tc.close();
    EXPECT_EQ(FailureKind::ChangedByOther, closed.ok() ? FailureKind::General : closed.kind());
    EXPECT_EQ((std::vector<std::string>{"3"}), numbers());
}

// A write of many records killed after its rollback file was saved: the next
// open finds the file as the write left it, and the rollback file as the
// case makes it.
struct RollbackCase {
    const char* name;
    std::function<void(const fs::path&)> damage;  // of the rollback file
    bool playedBack;                              // else the table stays as the write left it
    bool opens;
};

TEST_F(DbaseSharing, ARollbackFileLeftByAKillIsPlayedBackWhenCompleteAndOnlyRemovedWhenCutShort) {
    const std::vector<RollbackCase> cases = {
        {"complete", [](const fs::path&) {}, true, true},
        {"cut before its mark",
         [](const fs::path& p) {
             std::string b = readBytes(p);
             writeBytes(p, b.substr(0, b.size() - 12));
         },
         false, true},
        {"damaged",
         [](const fs::path& p) {
             std::string b = readBytes(p);
             b[20] = static_cast<char>(b[20] ^ 0x55);
             writeBytes(p, b);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(4);
        ASSERT_TRUE(ok(DbfFile::open(file)->setDeleted(2, true)));
        const fs::path memo = dir.path / "t.dbt";
        const std::string oldTable = readBytes(file), oldMemo = readBytes(memo);
        std::string newTable, newMemo;
        const fs::path rollback = RollbackFile::pathFor(file);
        EXPECT_EQ(".t.dbf~zorbel-rollback", rollback.filename().string());
        {
            auto f = DbfFile::open(file);
            ASSERT_TRUE(ok(f));
            const std::uint64_t head = f->header().headerSize, size = f->header().recordSize;
            // The write goes in place under the lock and is killed before it
            // removes the rollback file.
            ASSERT_TRUE(ok(f->withWriteLock([&]() -> Result<> {
                auto saved = RollbackFile::save(file, head, head + 4 * size,
                                                {{head + size, size}, {head + 3 * size, size}}, memo);
                HOST_TRY(saved);
                HOST_TRY(f->write(1, {Value(100.0), Value("changed")}));
                HOST_TRY(f->setDeleted(3, true));
                return f->append({Value(200.0), Value("added")}).ok() ? Result<>() : fail("append");
            })));
            newTable = readBytes(file);
            newMemo = readBytes(memo);
            c.damage(rollback);
        }
        // Deleting the table takes it along.
        const auto sides = ownSideFiles(file);
        EXPECT_NE(sides.end(), std::find(sides.begin(), sides.end(), rollback));
        auto reopened = DbfFile::open(file);
        EXPECT_EQ(c.opens, reopened.ok());
        if (c.opens) {
            EXPECT_FALSE(fs::exists(rollback));
            EXPECT_TRUE((c.playedBack ? oldTable : newTable) == readBytes(file));
            EXPECT_TRUE((c.playedBack ? oldMemo : newMemo) == readBytes(memo));
        } else {
            EXPECT_NE(std::string::npos, reopened.reason().find("rollback file is damaged")) << reopened.reason();
            EXPECT_TRUE(fs::exists(rollback));
            EXPECT_TRUE(newTable == readBytes(file));
            fs::remove(rollback);
        }
    }
}

TEST_F(DbaseSharing, APackGoesInPlaceAndLeavesNoRollbackFile) {
    make(5);
    {
        auto f = DbfFile::open(file);
        ASSERT_TRUE(ok(f));
        ASSERT_TRUE(ok(f->setDeleted(1, true)));
        ASSERT_TRUE(ok(f->setDeleted(3, true)));
    }
    auto t = DbaseTable::open(file);
    ASSERT_TRUE(ok(t));
    auto other = DbfFile::open(file);  // another program's handle stays on the same file
    ASSERT_TRUE(ok((*t)->pack()));
    EXPECT_FALSE(fs::exists(RollbackFile::pathFor(file)));
    EXPECT_EQ((std::vector<std::string>{"0", "2", "4"}), numbers());
    ASSERT_TRUE(ok(other->append({Value(5.0), Value::blank()})));
    EXPECT_EQ((std::vector<std::string>{"0", "2", "4", "5"}), numbers());
    EXPECT_EQ(std::string(1, kFileEnd), readBytes(file).substr(readBytes(file).size() - 1));
}

}  // namespace
}  // namespace host::data::dbase
