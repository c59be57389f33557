// A script's cursor on a table another program writes while the script
// runs: endEdit gives false, the reason and "changed", the cursor then holds
// the record as stored, a retry posts; a cursor closed over a change it
// can't write drops it and says so.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "host/data/dbase/dbf_file.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"
#include "tests/support/temp_dir.h"

using namespace host;

namespace {

// A runtime whose :util: is the folder, on the desktop.
std::unique_ptr<ui::Runtime> runtimeOn(const std::filesystem::path& folder, QuietDesktop& desktop) {
    data::Aliases a;
    a.setBase(folder);
    EXPECT_TRUE(a.addAlias("util", "Standard", folder.string()));
    auto rt = std::make_unique<ui::Runtime>(std::move(a));
    rt->setDesktop(&desktop);
    return rt;
}

// Each box the script shows stands for a while in which another program
// writes N = 5, 10, ... into the table's first record.
class OtherProgramDesktop : public QuietDesktop {
public:
    std::filesystem::path table;
    std::vector<std::string> lines;
    int writes = 0;
    void msgInfo(const std::string&, const std::string&) override {
        auto f = data::dbase::DbfFile::open(table);
        ASSERT_TRUE(f) << f.reason();
        ASSERT_TRUE(f->write(0, {Value(5.0 * ++writes)}));
    }
    void traceLine(const std::string& line) override { lines.push_back(line); }
};

TEST(ScriptSharedTable, EndEditSaysChangedTheCursorReadsAnewAndACloseThatDropsAChangeSaysSo) {
    TempDir dir{"script-shared"};
    OtherProgramDesktop desktop;
    desktop.table = dir.path / "t.dbf";
    {
        auto f = data::dbase::DbfFile::create(desktop.table, {{"N", 'N', 6, 0}});
        ASSERT_TRUE(f) << f.reason();
        ASSERT_TRUE(f->append({Value(1.0)}));
    }
    auto runtime = runtimeOn(dir.path, desktop);
    ui::Runtime& rt = *runtime;
    std::vector<std::string> failures;
    rt.setFailureSink([&](const std::string& line) { failures.push_back(line); });
    std::ofstream(dir.path / "s.ssl") << "local c = assert(host.tcursor(':util:t.dbf'))\n"
                                         "c:edit()\n"
                                         "c.fields.N = c.fields.N + 1\n"
                                         "host.msgInfo('meanwhile', 'another program writes')\n"
                                         "print(c:endEdit())\n"
                                         "print(c.fields.N)\n"
                                         "c.fields.N = c.fields.N + 1\n"
                                         "print(c:endEdit())\n"
                                         "c:edit()\n"
                                         "c.fields.N = 0\n"
                                         "host.msgInfo('meanwhile', 'another program writes')\n"
                                         "c:close()\n";
    auto played = rt.playScript(":util:s");
    ASSERT_TRUE(played) << played.reason();
    EXPECT_EQ((std::vector<std::string>{"false\tthe record was changed by another program\tchanged", "5.0", "true"}),
              desktop.lines);
    ASSERT_EQ(1u, failures.size());
    EXPECT_NE(std::string::npos, failures[0].find("the cursor on :util:t.dbf was closed and its record dropped: the "
                                                  "record was changed by another program"))
        << failures[0];
    auto f = data::dbase::DbfFile::open(desktop.table);
    ASSERT_TRUE(f);
    EXPECT_EQ(Value(10.0), (*f->read(0))[0]);
}

// Another program cuts the file short while a script scans it: the scan
// ends with the reason, not as if it had come to the last record.
class CuttingDesktop : public QuietDesktop {
public:
    std::filesystem::path table;
    void msgInfo(const std::string&, const std::string&) override {
        std::filesystem::resize_file(table, std::filesystem::file_size(table) / 2);
    }
};

TEST(ScriptSharedTable, AScanOverAFileCutShortEndsWithTheReason) {
    TempDir dir{"script-cut"};
    CuttingDesktop desktop;
    desktop.table = dir.path / "t.dbf";
    {
        auto f = data::dbase::DbfFile::create(desktop.table, {{"N", 'N', 6, 0}});
        ASSERT_TRUE(f) << f.reason();
        for (int i = 1; i <= 200; ++i) ASSERT_TRUE(f->append({Value(double(i))}));
    }
    auto runtime = runtimeOn(dir.path, desktop);
    ui::Runtime& rt = *runtime;
    std::vector<std::string> lines;
    rt.setFailureSink([&](const std::string& line) { lines.push_back(line); });
    std::ofstream(dir.path / "s.ssl") << "local c = assert(host.tcursor(':util:t.dbf'))\n"
                                         "local n = 0\n"
                                         "for r in c:records() do\n"
                                         "  n = n + 1\n"
                                         "  if n == 2 then host.msgInfo('meanwhile', 'another program cuts') end\n"
                                         "end\n";
    auto played = rt.playScript(":util:s");
    EXPECT_FALSE(played);
    EXPECT_NE(std::string::npos, played.reason().find("truncated")) << played.reason();
}

}  // namespace
