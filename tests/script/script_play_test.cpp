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

// Plays scripts from a temporary folder through a Runtime, with a desktop that stands in for the
// user. The desktop counts finished plays and can hold a message box open for a set time, so tests
// can see how deep scripts went and whether waiting was counted. Scripts are either Lua code or a
// JSON object naming a unit registered with the runtime, and both go through playScript.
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
    // Plays that were refused are reported here too, so the count includes them.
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
    // Level 0 keeps Lua from putting a position before the message, so the reason passes up
    // through every level unchanged.
    write("self.ssl", "local ok, why = host.play(':util:self')\nif not ok then error(why, 0) end\n");
    auto r = rt_->playScript(":util:self");
    ASSERT_FALSE(r);
    EXPECT_EQ("self.ssl: scripts play one another deeper than 16", r.reason());
    EXPECT_EQ(17, desktop_.plays);  // sixteen played, the seventeenth refused
    // Each level must give its step back when it fails too, or later scripts would be refused too
    // early.
    EXPECT_EQ(0, rt_->scriptDepth);
}

TEST_F(ScriptPlayTest, TimeWaitingForTheUserDoesNotCountAgainstTheLimit) {
    rt_->settings["script-timeout"] = "1";
    // The wait of 1.3 seconds is longer than the limit of 1 second, so the script can only finish
    // if waiting is left out of the count.
    desktop_.answerAfter = std::chrono::milliseconds(1300);
    write("box.ssl", "host.msgInfo('Wait', 'for the user')\nreturn 'done'\n");
    auto r = rt_->playScript(":util:box");
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(Value("done"), *r);

    // The loop ends by itself after 5 seconds of processor time, so the test fails instead of
    // hanging if the limit does not take hold.
    write("busy.ssl", "local t = os.clock()\nwhile os.clock() - t < 5 do end\n");
    auto busy = rt_->playScript(":util:busy");
    ASSERT_FALSE(busy);
    EXPECT_NE(std::string::npos, busy.reason().find("stopped after running 1 seconds")) << busy.reason();
}

// A compiled script plays its unit's run handler once, with no form and no
// window, and gives the value it returns; Play gives blank for it.
class Probe : public script::CompiledScript {
public:
    // Keeps references to the test's own variables, so the results can still be read after the
    // unit itself is gone.
    Probe(Runtime& rt, int& runs, bool& windowless) : rt_(rt), runs_(runs), windowless_(windowless) {}
    Value run() override {
        ++runs_;
        windowless_ = rt_.windows().empty();
        return Value(7.0);
    }

private:
    Runtime& rt_;
    int& runs_;
    bool& windowless_;
};

TEST_F(ScriptPlayTest, AJsonScriptNamesItsCompiledUnit) {
    int runs = 0;
    bool windowless = false;
    // The runtime gets a function that makes a new Probe on request, not a finished object.
    rt_->compiledScripts().add("probe", [&] { return std::make_unique<Probe>(*rt_, runs, windowless); });
    write("probe.ssl", R"({"kind": "script", "name": "probe", "code": "probe"})");
    auto played = rt_->playScript(":util:probe");
    ASSERT_TRUE(played) << played.reason();
    EXPECT_EQ(7.0, played->asNumber());
    // playScript passed the unit's 7 on, but Play gives blank for the same script; the count of 2
    // below shows that both ran it.
    EXPECT_TRUE(rt_->Play(":util:probe").isBlank());
    EXPECT_EQ(2, runs);
    EXPECT_TRUE(windowless);

    // Two of these are close to valid: form.ssl names the registered unit and is refused for its
    // kind alone, and nocode.ssl starts with blanks, yet is still read as JSON and not as Lua.
    const struct {
        const char* file;
        const char* text;
        const char* reason;  // after the file's path, or alone
    } refused[] = {
        {"unit.ssl", R"({"kind": "script", "name": "unit", "code": "no_such_unit"})",
         "the code unit no_such_unit is not known"},
        {"nocode.ssl", R"(  {"kind": "script", "name": "nocode"})", "names no compiled code"},
        {"form.ssl", R"({"kind": "form", "code": "probe"})", "form.ssl: it is a form, not a script"},
        {"odd.ssl", R"({"kind": "gadget"})", "odd.ssl: unknown kind \"gadget\""},
        {"badcode.ssl", R"({"kind": "script", "code": 3})", "badcode.ssl: \"code\" must be a text"},
        {"broken.ssl", R"({"kind": "script", )", "broken.ssl: the file is not valid JSON at line 1"},
    };
    for (const auto& c : refused) {
        write(c.file, c.text);
        auto r = rt_->playScript(std::string(":util:") + c.file);
        ASSERT_FALSE(r) << c.file;
        EXPECT_NE(std::string::npos, r.reason().find(c.reason)) << r.reason();
    }
    // Still 2, so none of the refused files reached the unit.
    EXPECT_EQ(2, runs);
    // A script that does not exist gives undefined, which a caller can tell from the blank of one
    // that ran.
    EXPECT_TRUE(rt_->Play(":util:nothing").isUndefined());
}

}  // namespace
