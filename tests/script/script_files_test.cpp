// What a script reaches of the files: a report nested a million levels deep
// is refused with the reason, not a crash, and a folder's listing leaves out
// the host's temporary and rollback files.
#include <gtest/gtest.h>

#include <fstream>

#include "host/ui/desktop.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"
#include "tests/support/temp_dir.h"

using namespace host;

namespace {

// Runs short scripts through a Runtime against files written into a temporary folder, which the
// alias util names. Each test first writes the files it needs, then play stores the code as
// probe.ssl and runs it. What the script returns comes back as a text, and the tests check that.
class ScriptFilesTest : public ::testing::Test {
protected:
    TempDir dir_{"script-files"};
    std::unique_ptr<ui::Runtime> rt_;
    QuietDesktop desktop_{"ja", "nein"};

    void SetUp() override {
        data::Aliases a;
        a.setBase(dir_.path);
        ASSERT_TRUE(a.addAlias("util", "Standard", dir_.path.string()));
        rt_ = std::make_unique<ui::Runtime>(std::move(a));
        rt_->setDesktop(&desktop_);
        rt_->setFailureSink([](const std::string&) {});
    }
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before a script reads it.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_.path / name) << text; }
    Result<Value> play(const std::string& code) {
        write("probe.ssl", code);
        return rt_->playScript(":util:probe");
    }
};

TEST_F(ScriptFilesTest, AReportNestedAMillionDeepIsRefusedWithTheReason) {
    // The nesting sits under a key of no meaning to a report, and the rest is well formed, so
    // depth is the only ground for refusal.
    write("deep.rsl", R"({"kind": "report", "dataModel": [{"table": ":util:t"}], "x": )" + std::string(1000000, '[') +
                          std::string(1000000, ']') + "}");
    auto r = play("local ok, why = host.openReport(':util:deep', 'run')\nreturn tostring(ok) .. ': ' .. tostring(why)\n");
    // openReport hands its failure to the script as false and a reason, so the script itself still
    // ends well.
    ASSERT_TRUE(r) << r.reason();
    EXPECT_NE(r->asString().find("false: "), std::string::npos) << r->asString();
    EXPECT_NE(r->asString().find("its JSON is nested more than 200 deep"), std::string::npos) << r->asString();
}

TEST_F(ScriptFilesTest, AListingLeavesOutTemporaryAndRollbackFiles) {
    for (const char* n : {"a.dbf", ".a.dbf~zorbel-4242-1", ".a.dbf~zorbel-rollback", "b.db", ".b.db~zorbel-1-2"}) write(n, "x");
    // The second pattern asks for names with a leading dot outright, and even then none may be
    // listed.
    auto r = play("return table.concat(host.listFiles(':util:*.db*'), ',') .. ' ' .. #host.listFiles(':util:.*')\n");
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(r->asString(), "a.dbf,b.db 0");
}

}  // namespace
