// Playing users' scripts through the runtime: the depth to which scripts
// play one another, time spent waiting for the user not counted against the
// running limit, and a JSON script naming a compiled unit played as before.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "host/ui/desktop.h"
#include "host/ui/runtime.h"
#include "tests/support/temp_dir.h"

using namespace host;
using namespace host::ui;

namespace {

class SlowUserDesktop : public Desktop {
public:
    int plays = 0;
    std::chrono::milliseconds answerAfter{0};
    void msgInfo(const std::string&, const std::string&) override { std::this_thread::sleep_for(answerAfter); }
    std::string msgQuestion(const std::string&, const std::string&) override { return "ja"; }
    std::string msgQuestionCancel(const std::string&, const std::string&) override { return "nein"; }
    std::optional<std::string> popupMenu(const PopupMenu&) override { return std::nullopt; }
    void windowOpened(Form&) override {}
    void windowClosed(Form&) override {}
    void runUntil(const std::function<bool()>&) override {}
    void traceLine(const std::string&) override {}
    void operationDone(const std::string& what, const std::string&, const std::string&,
                       const std::string&) override {
        if (what == "play") ++plays;
    }
};

class ScriptPlayTest : public ::testing::Test {
protected:
    TempDir dir_{"script"};
    std::unique_ptr<Runtime> rt_;
    SlowUserDesktop desktop_;

    void SetUp() override {
        data::Aliases a;
        a.setBase(dir_.path);
        ASSERT_TRUE(a.addAlias("util", "Standard", dir_.path.string()));
        rt_ = std::make_unique<Runtime>(std::move(a));
        rt_->setDesktop(&desktop_);
        rt_->setFailureSink([](const std::string&) {});
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_.path / name) << text; }
};

TEST_F(ScriptPlayTest, ScriptsPlayOneAnotherSixteenDeepAndNoDeeper) {
    write("self.ssl", "local ok, why = host.play(':util:self')\nif not ok then error(why, 0) end\n");
    auto r = rt_->playScript(":util:self");
    ASSERT_FALSE(r);
    EXPECT_EQ("self.ssl: scripts play one another deeper than 16", r.reason());
    EXPECT_EQ(17, desktop_.plays);  // sixteen played, the seventeenth refused
    EXPECT_EQ(0, rt_->scriptDepth);
}

TEST_F(ScriptPlayTest, TimeWaitingForTheUserDoesNotCountAgainstTheLimit) {
    rt_->settings["script-timeout"] = "1";
    desktop_.answerAfter = std::chrono::milliseconds(1300);
    write("box.ssl", "host.msgInfo('Wait', 'for the user')\nreturn 'done'\n");
    auto r = rt_->playScript(":util:box");
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(Value("done"), *r);

    write("busy.ssl", "local t = os.clock()\nwhile os.clock() - t < 5 do end\n");
    auto busy = rt_->playScript(":util:busy");
    ASSERT_FALSE(busy);
    EXPECT_NE(std::string::npos, busy.reason().find("stopped after running 1 seconds")) << busy.reason();
}

TEST_F(ScriptPlayTest, AJsonScriptNamesItsCompiledUnit) {
    write("unit.ssl", R"({"kind": "script", "name": "unit", "code": "no_such_unit"})");
    auto r = rt_->playScript(":util:unit");
    ASSERT_FALSE(r);
    EXPECT_EQ("the code unit no_such_unit is not known", r.reason());
    write("nocode.ssl", R"(  {"kind": "script", "name": "nocode"})");
    EXPECT_FALSE(rt_->playScript(":util:nocode"));
    EXPECT_TRUE(rt_->Play(":util:nothing").isUndefined());
}

}  // namespace
