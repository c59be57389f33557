// One program per workspace: a second start on a workspace reaches the running
// program, which brings its window to the front; other workspaces are not reached.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app/single_instance.h"
#include "tests/qt/qt_support.h"

namespace {

// Lets the event loop run until `done` or a second has gone.
bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SingleInstance, ASecondStartRaisesTheRunningProgramOfItsWorkspaceOnly) {
    qttest::qtApp();
    TempDir here("instance-here"), elsewhere("instance-elsewhere");
    int raised = 0;
    {
        app::InstanceServer server(here.path, [&raised] { ++raised; });
        EXPECT_FALSE(app::askToRaise(elsewhere.path)) << "no program runs on the other workspace";
        ASSERT_TRUE(app::askToRaise(here.path));
        EXPECT_TRUE(pumpUntil([&] { return raised == 1; }));
        ASSERT_TRUE(app::askToRaise(here.path)) << "the server listens on after a request";
        EXPECT_TRUE(pumpUntil([&] { return raised == 2; }));
    }
    EXPECT_FALSE(app::askToRaise(here.path)) << "the program that ended listens no more";
}

}  // namespace
