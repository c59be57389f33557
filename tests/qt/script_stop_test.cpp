// A user's script that runs longer than a moment on the Qt desktop: the
// "Running NAME..." notice with Stop comes up, the forms take no input
// meanwhile (a click is refused), and Stop or Escape ends the script with a
// reason; afterwards the forms take input again.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "host/qt/qt_desktop.h"
#include "host/ui/runtime.h"
#include "tests/qt/qt_support.h"

namespace {

class ScriptStopTest : public ::testing::Test {
protected:
    qttest::Workspace ws_;
    host::qt::QtDesktop desktop_{ws_.rt()};

    void SetUp() override {
        ws_.rt().setDesktop(&desktop_);
        desktop_.setScriptNoticeDelay(100);
        ws_.writeFile("form/plain.fsl", R"({"kind": "form", "title": "Plain", "page": {"w": 2000, "h": 1000}})");
        ws_.writeFile("util/loop.ssl", "local n = 0\nwhile true do n = n + 1 end\n");
    }
    void TearDown() override {
        ws_.rt().closeAllWindows();
        ws_.rt().setDesktop(nullptr);
    }

    // Plays the loop; `onNotice` runs once the notice shows.
    std::string playLoop(const std::function<void(host::qt::ScriptNotice&)>& onNotice) {
        QTimer poll;
        bool done = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* n = desktop_.scriptNotice(); n && !done) {
                done = true;
                onNotice(*n);
            }
        });
        poll.start(20);
        // Play as a script plays another: undefined for Play, with the reason here.
        auto played = ws_.rt().playScript(":util:loop");
        EXPECT_FALSE(played);
        EXPECT_TRUE(done) << "the notice never showed";
        return played ? std::string() : played.reason();
    }
};

TEST_F(ScriptStopTest, TheNoticeShowsTheScriptAndStopEndsItWhileFormsRefuseInput) {
    host::ui::FormHandle form(ws_.rt());
    ASSERT_TRUE(form.Open(":form:plain"));
    EXPECT_TRUE(desktop_.acceptsInput(*form.form()));
    QString shown;
    bool acceptedWhileRunning = true;
    std::string why = playLoop([&](host::qt::ScriptNotice& n) {
        shown = n.text();
        acceptedWhileRunning = desktop_.acceptsInput(*form.form());
        n.findChild<QPushButton*>("Stop")->click();
    });
    EXPECT_EQ("Running loop.ssl...", shown.toStdString());
    EXPECT_FALSE(acceptedWhileRunning);
    EXPECT_EQ("loop.ssl:2: stopped by the user", why);
    EXPECT_EQ(nullptr, desktop_.scriptNotice());
    EXPECT_TRUE(desktop_.acceptsInput(*form.form()));
}

TEST_F(ScriptStopTest, EscapeInTheNoticeStopsTheScript) {
    std::string why = playLoop([](host::qt::ScriptNotice& n) { QTest::keyClick(&n, Qt::Key_Escape); });
    EXPECT_EQ("loop.ssl:2: stopped by the user", why);
}

}  // namespace
