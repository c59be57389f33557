/*
 * Checks how host file names are split into parts, tested for existence and deleted, mostly
 * against real files in a temporary folder. Tests that need files build a Files workspace, make
 * HostNames from its aliases and hand names such as ":form:a.fsl" to isFile() or deleteFile(),
 * then look at the disk with has(). deleteFile() also takes a FilesInUse list, and a file on it is
 * refused. The tests pin down what may go along with a deleted file and what has to stay: side
 * files, folders and the targets of links.
 */
#include "host/data/filesystem.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>

namespace fs = std::filesystem;

namespace host::data {
namespace {

struct Odd {
    const char* full;
    const char* drive;
    const char* path;
    const char* name;
    const char* ext;
};

TEST(FileSystem, SplitFullFileName) {
    // In each case the four parts, joined in the order drive, path, name, extension, give the name
    // back unchanged.
    const Odd cases[] = {
        {"README", "", "", "README", ""},
        {"a.b.c", "", "", "a.b", ".c"},
        {"name.", "", "", "name", "."},
        {".profile", "", "", ".profile", ""},  // a leading point is no extension
        {"..", "", "", "..", ""},
        {"dir/.profile", "", "dir/", ".profile", ""},
        {"..x.db", "", "", "..x", ".db"},
        {":form:sub\\x.FSL", ":form:", "sub\\", "x", ".FSL"},
        {":form:SALES.RSL", ":form:", "", "SALES", ".RSL"},
        {":form:", ":form:", "", "", ""},
        {"sub/x.fsl", "", "sub/", "x", ".fsl"},
        {"/abs/x", "", "/abs/", "x", ""},
        {"a:b.fsl", "", "", "a:b", ".fsl"},  // no alias: it does not start with ":"
        {":util", "", "", ":util", ""},      // no closing colon: no drive
        {"c:\\data\\x.db", "", "c:\\data\\", "x", ".db"},
        {"sub.d/x", "", "sub.d/", "x", ""},  // a point in the path is not the extension
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        auto m = splitFullFileName(c.full);
        EXPECT_EQ(m["DRIVE"], c.drive) << c.full;
        EXPECT_EQ(m["PATH"], c.path) << c.full;
        EXPECT_EQ(m["NAME"], c.name) << c.full;
        EXPECT_EQ(m["EXT"], c.ext) << c.full;
        EXPECT_EQ(m.size(), 4u);
    }
}

struct Files {
    // `root` is initialised from `tmp`, so `tmp` has to be declared first.
    TempDir tmp{"fs"};
    fs::path root = tmp.path;
    Aliases aliases;
    Files() {
        aliases.setBase(root);
        aliases.addAlias("form", "Standard", "form");
        aliases.addAlias("db", "Standard", "db");
        aliases.addAlias("work", "Standard", "work");
        // "form/sub.fsl" is a folder with the name of a file, for the checks that a folder is
        // neither a file nor deletable. Creating it makes "form" too.
        for (const char* d : {"form/sub.fsl", "db", "work"}) fs::create_directories(root / d);
        for (const char* f : {"form/SALES.RSL", "form/a.fsl", "form/b.fsl", "form/*.fsl", "db/t.db",
                              "db/t.db-journal", "db/t.db-wal", "db/t.db-shm", "db/u.db", "work/plain"})
            touch(f);
    }
    void touch(const std::string& f) const { std::ofstream(root / f) << "x"; }
    // Looks at the entry itself and does not follow a link, so a link counts as there even when
    // its target is gone.
    bool has(const std::string& f) const { return fs::exists(fs::symlink_status(root / f)); }
};

TEST(FileSystem, IsFile) {
    Files f;
    HostNames names(f.aliases);
    EXPECT_TRUE(isFile(names, ":form:SALES.RSL"));
    EXPECT_TRUE(isFile(names, ":FORM:sales.rsl"));
    EXPECT_TRUE(isFile(names, "plain"));
    EXPECT_FALSE(isFile(names, ":form:SALES"));  // no default extension
    EXPECT_FALSE(isFile(names, ":form:sub.fsl"));  // a folder
    EXPECT_FALSE(isFile(names, ":form:"));
    EXPECT_FALSE(isFile(names, ":form:SALES.RSL\\"));
    EXPECT_FALSE(isFile(names, ""));
    EXPECT_FALSE(isFile(names, ":nope:SALES.RSL"));
    EXPECT_FALSE(isFile(names, ":form:missing.fsl"));
}

TEST(FileSystem, DeleteExactlyTheNamedFile) {
    Files f;
    HostNames names(f.aliases);
    FilesInUse none;
    std::string why;
    EXPECT_TRUE(ok(deleteFile(names, ":form:sales.rsl", none)));  // by case
    EXPECT_FALSE(f.has("form/SALES.RSL"));
    // A "*" is that literal file, no wildcard: a.fsl and b.fsl stay.
    EXPECT_TRUE(ok(deleteFile(names, ":form:*.fsl", none)));
    EXPECT_FALSE(f.has("form/*.fsl"));
    EXPECT_TRUE(f.has("form/a.fsl"));
    EXPECT_TRUE(f.has("form/b.fsl"));
    // "?" is taken literally as well: no file has that name, although as a wildcard it would match
    // a.fsl.
    EXPECT_FALSE(deleteFile(names, ":form:?.fsl", none));
    EXPECT_TRUE(f.has("form/a.fsl"));
    // Never a folder.
    EXPECT_FALSE(deleteFile(names, ":form:sub.fsl", none));
    EXPECT_TRUE(fs::is_directory(f.root / "form/sub.fsl"));
    EXPECT_FALSE(deleteFile(names, ":form:", none));
    EXPECT_TRUE(fs::is_directory(f.root / "form"));
    // No default extension, no undefined alias, nothing missing.
    EXPECT_FALSE(deleteFile(names, ":db:u", none));
    EXPECT_TRUE(f.has("db/u.db"));
    why = host::reasonOf(deleteFile(names, ":nope:u.db", none));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(deleteFile(names, ":form:missing.fsl", none));
    EXPECT_FALSE(deleteFile(names, "", none));
}

TEST(FileSystem, DeleteTakesSideFilesAndSparesFilesInUse) {
    Files f;
    HostNames names(f.aliases);
    FilesInUse inUse;
    inUse.add(f.root / "db" / "u.db");
    // Both spellings lead to one entry with a count of 2: the first remove() below leaves the file
    // in use, the second frees it.
    inUse.add(f.root / "db" / ".." / "db" / "u.db");  // the same file, counted twice
    std::string why;
    why = host::reasonOf(deleteFile(names, ":db:U.DB", inUse));
    EXPECT_NE(why.find("in use"), std::string::npos);
    EXPECT_TRUE(f.has("db/u.db"));
    inUse.remove(f.root / "db" / "u.db");
    EXPECT_TRUE(inUse.contains(f.root / "db" / "u.db"));
    inUse.remove(f.root / "db" / "u.db");
    EXPECT_FALSE(inUse.contains(f.root / "db" / "u.db"));
    EXPECT_TRUE(ok(deleteFile(names, ":db:U.DB", inUse)));
}

TEST(FileSystem, DeleteTakesADatabasesOwnSideFilesOnly) {
    // The explicit length keeps the NUL byte, at which a plain C string would end; 16 + 84 makes
    // 100 bytes, the size of an SQLite header.
    const std::string database = std::string("SQLite format 3\0", 16) + std::string(84, '\0');
    const std::string journal("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7\0\0\0\0", 12);
    const std::string wal("\x37\x7f\x06\x82\0\x2d\xe2\x18", 8);
    const std::uint32_t shmVersion = 3007000;
    // The number goes in as its four bytes in this machine's byte order.
    const std::string shm(reinterpret_cast<const char*>(&shmVersion), 4);
    struct Case {
        const char* what;
        std::string file, journal, wal, shm;  // "-" for a side file that is not there
        // Whether each side file has to be gone afterwards; read only where the case puts that
        // file there.
        bool journalGoes, walGoes, shmGoes;
    };
    // Side files go only if the main file is a database and they are empty or hold what their kind
    // holds, a zeroed journal included. With "x" as the main file, even a proper journal and log
    // stay.
    const Case cases[] = {
        {"a database with its journal, log and index", database, journal, wal, shm + "....", true, true, true},
        {"a database with empty side files", database, "", "", "", true, true, true},
        {"a database with a zeroed journal", database, std::string(28, '\0'), "-", "-", true, false, false},
        {"a database beside the user's own files of those names", database, "my notes", "a log", "x", false, false, false},
        {"a file that is no database", "x", journal, wal, shm, false, false, false},
        {"a text named like a table", "Name\nAda\n", "", "", "", false, false, false},
    };
    for (const Case& c : cases) {
        Files f;
        HostNames names(f.aliases);
        auto put = [&](const std::string& name, const std::string& content) {
            // Files has already written "x" under all four names, so the old file is removed
            // first; "-" then leaves none, while "" still makes an empty one.
            fs::remove(f.root / name);
            if (content != "-") std::ofstream(f.root / name, std::ios::binary) << content;
        };
        put("db/t.db", c.file);
        put("db/t.db-journal", c.journal);
        put("db/t.db-wal", c.wal);
        put("db/t.db-shm", c.shm);
        auto deleted = deleteFile(names, ":db:t.db", FilesInUse());
        EXPECT_TRUE(deleted) << c.what << ": " << (deleted ? "" : deleted.reason());
        EXPECT_FALSE(f.has("db/t.db")) << c.what;
        if (c.journal != "-") {
            EXPECT_EQ(f.has("db/t.db-journal"), !c.journalGoes) << c.what;
        }
        // Passes over a side file that was not put there: has() would give false while !walGoes is
        // true, and the check would fail.
        if (c.wal != "-") {
            EXPECT_EQ(f.has("db/t.db-wal"), !c.walGoes) << c.what;
        }
        if (c.shm != "-") {
            EXPECT_EQ(f.has("db/t.db-shm"), !c.shmGoes) << c.what;
        }
    }
}

TEST(FileSystem, DeleteALinkRemovesTheLinkOnly) {
    Files f;
    HostNames names(f.aliases);
    fs::create_symlink(f.root / "form/a.fsl", f.root / "form/link.fsl");
    fs::create_directory_symlink(f.root / "db", f.root / "form/dirlink.fsl");
    EXPECT_TRUE(ok(deleteFile(names, ":form:link.fsl", FilesInUse())));
    EXPECT_FALSE(f.has("form/link.fsl"));
    EXPECT_TRUE(f.has("form/a.fsl"));
    // A link to a folder is refused like a folder, and the files behind it stay.
    EXPECT_FALSE(deleteFile(names, ":form:dirlink.fsl", FilesInUse()));
    EXPECT_TRUE(f.has("db/t.db"));
}

}  // namespace
}  // namespace host::data
