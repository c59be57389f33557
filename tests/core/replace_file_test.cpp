// Replacing a file in one step: the mode and links a file has are kept, what
// may not be replaced is left as it was, and temporary files a killed writer
// left go with the next save while a living writer's stay.
#include "host/core/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of its statement, so the text is written before
// the mode may turn read-only. The explicit chmod makes the mode exact whatever the umask.
void put(const fs::path& p, const std::string& text, mode_t mode = 0644) {
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    return st.st_mode & 07777;
}

// Sorted because a directory iterator promises no order. Dot files are included, so a leftover
// temporary shows up in the comparisons.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ReplaceFile, KeepsTheModeAndWritesThroughALink) {
    TempDir dir("replace");
    for (mode_t mode : {0600, 0640, 0755}) {
        const fs::path f = dir.path / "f.fsl";
        put(f, "old", mode);
        ASSERT_TRUE(replaceFile(f, "new").ok());
        EXPECT_EQ(readBytes(f), "new");
        EXPECT_EQ(modeOf(f), mode);
    }
    fs::create_directory(dir.path / "shared");
    put(dir.path / "shared" / "real.fsl", "old", 0600);
    // The relative target is resolved from the link's own folder, not from the working directory
    // of the test.
    fs::create_symlink("shared/real.fsl", dir.path / "link.fsl");
    ASSERT_TRUE(replaceFile(dir.path / "link.fsl", "through").ok());
    // Renaming a new file over the link's name would turn the link into a regular file; this check
    // catches that.
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.fsl"));
    EXPECT_EQ(readBytes(dir.path / "shared" / "real.fsl"), "through");
    EXPECT_EQ(modeOf(dir.path / "shared" / "real.fsl"), 0600u);
    // No temporary stays, beside the link or beside its target.
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"f.fsl", "link.fsl", "shared"}));
    EXPECT_EQ(namesIn(dir.path / "shared"), (std::vector<std::string>{"real.fsl"}));
}

TEST(ReplaceFile, RefusesWhatItMayNotReplaceAndLeavesIt) {
    TempDir dir("replace");
    // Renaming over a file needs write permission on its folder, not on the file, so the refusal
    // must come from a check of the file itself.
    put(dir.path / "ro.fsl", "kept", 0444);
    fs::create_directory(dir.path / "folder.fsl");
    ::mkfifo((dir.path / "pipe.fsl").c_str(), 0644);
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"ro.fsl", "ro.fsl is read-only"}, Case{"folder.fsl", "folder.fsl is a folder"},
                          Case{"pipe.fsl", "pipe.fsl is not a regular file"}}) {
        auto done = replaceFile(dir.path / c.name, "new");
        ASSERT_FALSE(done.ok()) << c.name;
        // The reason names the file without its folder.
        EXPECT_EQ(done.reason(), c.reason);
    }
    EXPECT_EQ(readBytes(dir.path / "ro.fsl"), "kept");
    EXPECT_EQ(modeOf(dir.path / "ro.fsl"), 0444u);
    // The refusals leave no temporary behind, and the folder and the pipe are still there.
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"folder.fsl", "pipe.fsl", "ro.fsl"}));
}

TEST(ReplaceFile, AFailedWriterLeavesTheFileAndNoTemporary) {
    TempDir dir("replace");
    put(dir.path / "answer.db", "old");
    // The writer gets the temporary's path, not the target's. It leaves half a file before
    // failing, so the test covers cleaning up after a partial write.
    auto done = replaceFileWith(dir.path / "answer.db", [](const fs::path& temp) -> Result<> {
        std::ofstream(temp) << "half";
        return fail("the disk is full", FailureKind::Busy);
    });
    ASSERT_FALSE(done.ok());
    // The writer's reason is kept behind a prefix naming the target, and its failure kind passes
    // through unchanged.
    EXPECT_EQ(done.reason(), "cannot write answer.db: the disk is full");
    EXPECT_EQ(done.kind(), FailureKind::Busy);
    EXPECT_EQ(readBytes(dir.path / "answer.db"), "old");
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"answer.db"}));
}

TEST(ReplaceFile, TemporariesOfDeadWritersGoWithTheNextSave) {
    TempDir dir("replace");
    const fs::path f = dir.path / "p.dbf";
    put(f, "old");
    // Left by killed writers: a temporary, one with a database's side file,
    // a side file without its temporary, a temporary's own temporary; a
    // rollback file is not a temporary.
    for (const char* n : {".p.dbf~zorbel-77777-1", ".p.dbf~zorbel-77777-2", ".p.dbf~zorbel-77777-2-journal",
                          ".p.dbf~zorbel-77777-3.creating", "..p.dbf~zorbel-77777-4~zorbel-77777-5",
                          ".p.dbf~zorbel-rollback", ".q.dbf~zorbel-77777-1"})
        put(dir.path / n, "left");
    // A living writer's temporary holds its lock.
    const fs::path living = dir.path / ".p.dbf~zorbel-88888-1";
    put(living, "writing");
    // This one holds no lock itself; it must stay because the temporary it was made for, named
    // inside its own name, is locked.
    put(dir.path / "..p.dbf~zorbel-88888-1~zorbel-88888-2", "its table made aside");
    const int fd = ::open(living.c_str(), O_RDWR);
    // Zeroed so that the lock starts at byte 0 and l_pid is 0, which Linux requires for this kind
    // of lock.
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_len = 1;
    // An open-file-description lock conflicts with one taken through another open of the same file
    // even within one process. An ordinary record lock would not, so this test could not play the
    // living writer.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);

    ASSERT_TRUE(replaceFile(f, "new").ok());
    EXPECT_EQ(namesIn(dir.path),
              (std::vector<std::string>{"..p.dbf~zorbel-88888-1~zorbel-88888-2", ".p.dbf~zorbel-88888-1",
                                        ".p.dbf~zorbel-rollback", ".q.dbf~zorbel-77777-1", "p.dbf"}));
    ::close(fd);
    // Closing the descriptor released the lock, so the next save takes the writer for dead and
    // removes both of its files.
    ASSERT_TRUE(replaceFile(f, "newer").ok());
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{".p.dbf~zorbel-rollback", ".q.dbf~zorbel-77777-1", "p.dbf"}));
}

TEST(ReplaceFile, TemporaryNamesAreKnownAsSuch) {
    const fs::path t = temporaryNameFor("/w/db/answer.db");
    // The temporary shares the target's folder, which keeps the final rename within one file
    // system.
    EXPECT_EQ(t.parent_path(), fs::path("/w/db"));
    EXPECT_EQ(t.filename().string().rfind(".answer.db~zorbel-" + std::to_string(::getpid()) + "-", 0), 0u);
    // Two calls for one target in the same process must differ, or two writers would share a
    // temporary.
    EXPECT_NE(t, temporaryNameFor("/w/db/answer.db"));
    EXPECT_TRUE(isTemporaryName(t.filename().string()));
    // The rollback file counts as a temporary by name, although a save does not sweep it away.
    EXPECT_TRUE(isTemporaryName(".t.dbf~zorbel-rollback"));
    // A tilde alone is not enough.
    EXPECT_FALSE(isTemporaryName("notes~.txt"));
}

}  // namespace
}  // namespace host
