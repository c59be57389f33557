/*
 * Checks how HostNames turns a name into a path on disk. Workspace lays out real files and folders
 * under a temporary root and defines aliases in several spellings; HostNames resolves names
 * against them, and the results are compared with paths below that root. Names come with an alias,
 * without one for the working directory, or absolute. Both existing and not yet existing files are
 * asked for, so getting a path back does not mean that the file is there.
 */
#include "host/data/host_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace host::data {
namespace {

struct Workspace {
    TempDir tmp{"names"};
    fs::path root = tmp.path;
    Aliases aliases;
    Workspace() {
        // Dup/DUP and twin/TWIN differ only in case, so these tests need a file system that tells
        // case apart.
        for (const char* f : {"util/zorl/fselect.db", "form/Sales.RSL", "form/Dup.fsl", "form/DUP.fsl",
                              "form/twin.FSL", "form/TWIN.fsl", "work/x.txt", "abs/a.db"}) {
            fs::create_directories((root / f).parent_path());
            std::ofstream(root / f) << "x";
        }
        fs::create_directories(root / "form/Sub");
        aliases.setBase(root);
        aliases.addAlias("util", "Standard", "util");
        aliases.addAlias("form", "Standard", "FORM");          // found by case
        aliases.addAlias("zorl_db", "Standard", "util\\zorl");  // backslash in an alias path
        aliases.addAlias("double", "Standard", "util\\\\zorl\\");
        aliases.addAlias("abs", "Standard", (root / "abs").string());
        aliases.addAlias("work", "Standard", "work");
    }
};

struct Case {
    std::string name;
    std::string ext;
    // Empty means that resolve() has to refuse the name.
    std::optional<std::string> under;  // expected path below the workspace
};

TEST(HostNames, Resolve) {
    Workspace ws;
    HostNames names(ws.aliases);
    // Two cases turn on byte order: for "dup.fsl" no file matches exactly, and "DUP.fsl" comes
    // before "Dup.fsl" because "U" is 0x55 and "u" is 0x75; "Twin.fsl" leads to "TWIN.fsl" rather
    // than "twin.FSL" in the same way.
    const Case cases[] = {
        {":util:zorl\\fselect.db", "", "util/zorl/fselect.db"},
        {":UTIL:ZORL\\FSELECT.DB", "", "util/zorl/fselect.db"},      // by case
        {":Util:Zorl/FSelect.Db", "", "util/zorl/fselect.db"},       // either separator
        {":util:zorl\\\\fselect.db", "", "util/zorl/fselect.db"},    // doubled separator
        {":util:\\zorl//fselect.db", "", "util/zorl/fselect.db"},
        {":util:zorl\\fselect", ".db", "util/zorl/fselect.db"},      // default extension
        {":util:zorl\\fselect.db", ".fsl", "util/zorl/fselect.db"},  // has one already
        {":zorl_db:FSELECT", ".db", "util/zorl/fselect.db"},
        {":double:fselect.db", "", "util/zorl/fselect.db"},
        {":abs:A.DB", "", "abs/a.db"},
        {":form:sales.rsl", "", "form/Sales.RSL"},
        {":form:Dup.fsl", "", "form/Dup.fsl"},                       // exact match first
        {":form:dup.fsl", "", "form/DUP.fsl"},                       // several: first in byte order
        {":form:Twin.fsl", "", "form/TWIN.fsl"},
        {":form:new.fsl", "", "form/new.fsl"},                       // a new file keeps its spelling
        {":form:NEW", ".fsl", "form/NEW.fsl"},
        {":form:NewDir\\New.fsl", "", "form/NewDir/New.fsl"},
        {":form:sub\\x", ".fsl", "form/Sub/x.fsl"},
        {":form:", ".fsl", "form"},                                  // the folder, no extension
        {":form:sub\\", ".fsl", "form/Sub"},
        {":form:a.b", ".fsl", "form/a.b"},
        {":util:zorl\\..\\zorl\\fselect.db", "", "util/zorl/fselect.db"},
        {":util:.\\zorl\\fselect.db", "", "util/zorl/fselect.db"},
        {"x.txt", "", "work/x.txt"},                                 // under the working directory
        {"X.TXT", "", "work/x.txt"},
        {"sub\\y", ".db", "work/sub/y.db"},
        {"a:b.fsl", "", "work/a:b.fsl"},                             // no alias: does not start with ":"
        {":nope:x.db", "", std::nullopt},                            // undefined alias
        {":NOPE:", "", std::nullopt},
        {":util", "", std::nullopt},                                 // no closing colon
        {"::x", "", std::nullopt},
        {"", ".db", std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = names.resolve(c.name, c.ext);
        if (!c.under) {
            EXPECT_FALSE(p) << c.name;
            continue;
        }
        ASSERT_TRUE(p) << c.name;
        // Both sides are normalised, so "zorl/../zorl" equals "zorl"; a trailing separator would
        // still count as a difference.
        EXPECT_EQ(p->lexically_normal(), (ws.root / *c.under).lexically_normal()) << c.name;
    }
}

TEST(HostNames, AbsoluteNames) {
    Workspace ws;
    HostNames names(ws.aliases);
    // The root keeps its exact spelling; only the part after it mixes separators and case, and it
    // still leads to the file.
    std::string abs = ws.root.string() + "\\UTIL\\zorl/FSELECT.db";
    auto p = names.resolve(abs);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->lexically_normal(), ws.root / "util/zorl/fselect.db");
}

TEST(HostNames, WorkingDirectory) {
    Workspace ws;
    EXPECT_EQ(HostNames(ws.aliases).workingDirectory().lexically_normal(), ws.root / "work");
    // With `work` gone the alias base takes over, so a name without an alias now starts at the
    // root. HostNames is made anew after the change.
    ws.aliases.remove("work");
    HostNames names(ws.aliases);
    EXPECT_EQ(names.workingDirectory(), ws.root);  // the alias base without `work`
    EXPECT_EQ(names.resolve("util/zorl/fselect.db")->lexically_normal(), ws.root / "util/zorl/fselect.db");
}

}  // namespace
}  // namespace host::data
