/*
 * Exercises the alias table both in memory and through its text file of name=path lines. Names are
 * matched without regard to case or enclosing colons, and an unknown name gives an empty path.
 * Whatever addAlias accepts must read back the same after save and load, which is why several of
 * its refusals concern text that a line of the file could not carry.
 */
#include "host/data/aliases.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace fs = std::filesystem;

namespace host::data {
namespace {

// Members are initialised in the order of declaration, so tmp must stay ahead of the reference
// bound to its path.
struct AliasDir {
    TempDir tmp{"aliases"};
    const fs::path& path = tmp.path;
    fs::path write(const std::string& text) const {
        // Binary mode keeps "\r\n" as written. The temporary stream closes at the end of this
        // statement, so the file is complete before its path is returned; a second call replaces
        // the content.
        std::ofstream(path / "aliases", std::ios::binary) << text;
        return path / "aliases";
    }
};

TEST(Aliases, LoadReadsNamePathLines) {
    AliasDir d;
    auto a = Aliases::load(d.write("# the workspace's aliases\n\nutil=util\r\n  Form = forms \nzorl_db=util\\zorl\n"
                                   ":db:=/var/db\nUTIL=other\n"));
    ASSERT_TRUE(ok(a));
    EXPECT_EQ(a->getAliasPath("util"), "other");  // a later line replaces an earlier one
    EXPECT_EQ(a->getAliasPath("FORM"), "forms");
    EXPECT_EQ(a->getAliasPath("zorl_db"), "util\\zorl");  // the stored text, unchanged
    EXPECT_EQ(a->getAliasPath("db"), "/var/db");
    EXPECT_EQ(a->getAliasPath("nope"), "");
    EXPECT_EQ(a->getAliasPath(""), "");
    // The names are util, form, zorl_db and db; the UTIL line took over the entry of util and
    // added none.
    EXPECT_EQ(a->all().size(), 4u);
}

TEST(Aliases, LoadRefusesBadLines) {
    AliasDir d;
    // In turn: a line without an equals sign, an empty name, an empty path, and a colon inside a
    // name. Each fails the whole load, even when a good line came before it.
    for (const char* text : {"util=util\nno equals sign\n", "=path\n", "name=\n", "a:b=x\n"}) {
        std::string why;
        why = host::reasonOf(Aliases::load(d.write(text)));
        EXPECT_NE(why.find("line"), std::string::npos) << why;
    }
    std::string why;
    // A file that is not there is an error with a reason, not an empty alias table.
    why = host::reasonOf(Aliases::load(d.path / "missing"));
    EXPECT_FALSE(why.empty());
}

TEST(Aliases, ANameWithABlankNextToItsColonsIsLeftOutWithAWarning) {
    AliasDir d;
    auto a = Aliases::load(d.write(":d :=db\nq r=db\n: e:=db\nf\t=db\nok=form\n"));
    ASSERT_TRUE(ok(a));  // the rest of the file still loads
    EXPECT_EQ(a->getAliasPath("q r"), "db");  // a blank inside the name stays allowed
    EXPECT_EQ(a->getAliasPath("f"), "db");     // blanks outside the colons are dropped
    EXPECT_EQ(a->getAliasPath("ok"), "form");
    EXPECT_EQ(a->all().size(), 3u);
    ASSERT_EQ(a->warnings().size(), 2u);
    EXPECT_EQ(a->warnings()[0].rfind("line 1 of ", 0), 0u) << a->warnings()[0];
    EXPECT_NE(a->warnings()[0].find("\":d :\" has a blank next to its colons"), std::string::npos) << a->warnings()[0];
    EXPECT_EQ(a->warnings()[1].rfind("line 3 of ", 0), 0u) << a->warnings()[1];

    // In " :d\t:" the blank in front lies outside the colons and does no harm; the tab before the
    // closing colon is what rules it out. "::" encloses no name at all.
    for (const char* bad : {":d :", ": d:", " :d\t:", "::"}) {
        EXPECT_FALSE(Aliases::checkName(bad)) << bad;
        EXPECT_FALSE(Aliases().addAlias(bad, "Standard", "db")) << bad;
    }
    for (const char* good : {"q r", ":q r:", " d ", ":d:"}) EXPECT_TRUE(Aliases::checkName(good)) << good;
}

TEST(Aliases, AddAndRemove) {
    Aliases a;
    EXPECT_TRUE(a.addAlias(":zorl_db:", "Standard", "util\\zorl"));
    EXPECT_EQ(a.getAliasPath("ZORL_DB"), "util\\zorl");
    // The type is compared without regard to case.
    EXPECT_TRUE(a.addAlias("work", "standard", "w"));
    EXPECT_FALSE(a.addAlias("x", "Remote", "y"));   // only "Standard"
    EXPECT_FALSE(a.addAlias("", "Standard", "y"));
    EXPECT_FALSE(a.addAlias("::", "Standard", "y"));
    EXPECT_FALSE(a.addAlias("x", "Standard", ""));  // would read back as undefined
    // A line break in the path would split the entry over two lines of the saved file.
    EXPECT_FALSE(a.addAlias("x", "Standard", "a\nb"));
    EXPECT_FALSE(a.addAlias("x", "Standard", "  "));
    // None of the refused calls may leave an entry behind.
    EXPECT_EQ(a.getAliasPath("x"), "");
    EXPECT_TRUE(a.addAlias("edges", "Standard", " in blanks\t"));  // as a save and load would give it
    EXPECT_EQ(a.getAliasPath("edges"), "in blanks");
    EXPECT_TRUE(a.addAlias("work", "Standard", "w2"));
    EXPECT_EQ(a.getAliasPath("work"), "w2");
    a.remove(":WORK:");
    // Removing a name that is not there has no effect and needs no check beforehand.
    a.remove("unknown");
    EXPECT_EQ(a.getAliasPath("work"), "");
}

TEST(Aliases, SaveThenLoad) {
    AliasDir d;
    Aliases a;
    a.addAlias("util", "Standard", "util");
    a.addAlias("zorl_db", "Standard", "util\\zorl");
    a.addAlias(":#notes:", "Standard", "notes");  // not a comment once saved
    ASSERT_TRUE(ok(a.save(d.path / "aliases")));
    auto b = Aliases::load(d.path / "aliases");
    ASSERT_TRUE(ok(b));
    EXPECT_EQ(b->all(), a.all());
    // No aliases.new may be left beside the file after a successful save.
    EXPECT_FALSE(fs::exists(d.path / "aliases.new"));
    // A save does not create missing folders; it fails.
    EXPECT_FALSE(a.save(d.path / "no" / "such" / "aliases"));
    // A path loaded with carriage returns at its end (a line "x=forms\r\r")
    // is kept without them, so that it reads back the same after a save.
    auto c = Aliases::load(d.write("x=forms\r \r\ny=a\rb\n"));
    ASSERT_TRUE(ok(c));
    EXPECT_EQ(c->getAliasPath("x"), "forms");
    ASSERT_TRUE(ok(c->save(d.path / "aliases")));
    auto e = Aliases::load(d.path / "aliases");
    ASSERT_TRUE(ok(e));
    // This covers y as well, whose carriage return lies inside the path and not at its end.
    EXPECT_EQ(e->all(), c->all());
}

}  // namespace
}  // namespace host::data
