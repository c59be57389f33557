// New windows open inside the screen's available area (shrunk, scrolling
// what no longer fits), and the message log opens at its left edge with the
// newest message in view.
#include <gtest/gtest.h>

#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>

#include "host/qt/report_window.h"
#include "host/qt/screen_fit.h"
#include "tests/qt/qt_support.h"
#include "tests/support/result_check.h"

namespace {

using host::qt::fitInto;

TEST(ScreenFit, AFrameIsMovedInThenShrunk) {
    const QRect area(0, 30, 1000, 970);  // a panel takes the top 30 pixels
    struct Case { QRect frame, want; const char* what; };
    // A move is tried first and keeps the size; only a frame larger than the area is shrunk. In
    // the second case the frame ends at 230 + 860 = 1090, 90 below the area's end at 30 + 970 =
    // 1000, so y becomes 140 and the height stays 860.
    const Case cases[] = {
        {{40, 60, 400, 300}, {40, 60, 400, 300}, "inside already: kept"},
        {{40, 230, 720, 860}, {40, 140, 720, 860}, "its bottom below the screen: moved up"},
        {{900, 100, 400, 300}, {600, 100, 400, 300}, "beyond the right edge: moved left"},
        {{-50, 0, 400, 300}, {0, 30, 400, 300}, "above and left of the area: moved in"},
        {{40, 40, 1400, 1200}, {0, 30, 1000, 970}, "larger than the area: as large as it"},
    };
    for (const Case& c : cases) EXPECT_EQ(fitInto(c.frame, area), c.want) << c.what;
}

class WindowFitTest : public qttest::DesktopTest {
protected:
    // The tests open `:form:sales` without writing it, so they need the demo workspace.
    WindowFitTest() : DesktopTest(true) {}
    QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(WindowFitTest, AReportPreviewAndALargeFormOpenInsideTheScreen) {
    ASSERT_TRUE(host::ok(ws_.rt().openReport(":form:sales", host::ui::FormMode::Run)));
    host::qt::ReportWindow* report = desktop_->reportWindowOf(*ws_.rt().windows().back());
    ASSERT_TRUE(report);
    // Lets pending show and layout events run, so that the frame is read in its settled place.
    QApplication::processEvents();
    EXPECT_TRUE(area().contains(report->frameGeometry())) << "the preview, 860 high by itself";

    QRect a = area();
    // At 15 twips a pixel, an area 800 wide gives (800 + 400) * 15 = 18000 twips, or 1200 pixels.
    // Taking the size from the screen keeps the page too large in both directions on any screen,
    // so both scroll bars are needed.
    int w = (a.width() + 400) * 15, h = (a.height() + 400) * 15;  // twips, 400 pixels more than the screen
    ws_.writeFile("form/big.fsl", R"({"kind": "form", "name": "Big", "title": "Big",
      "page": {"name": "Page", "w": )" + std::to_string(w) + R"(, "h": )" + std::to_string(h) + R"(, "objects": [
        {"name": "Corner", "kind": "field", "x": 100, "y": 100, "w": 1500, "h": 300}]}})");
    host::ui::FormHandle big(ws_.rt());
    ASSERT_TRUE(host::ok(big.Open(":form:big")));
    host::qt::FormWindow* win = desktop_->windowOf(*big.form());
    ASSERT_TRUE(win);
    QApplication::processEvents();
    EXPECT_TRUE(a.contains(win->frameGeometry()));
    EXPECT_TRUE(win->horizontalBar()->isVisible());
    EXPECT_TRUE(win->verticalBar()->isVisible());
    qttest::abandon(ws_.rt());
}

TEST_F(WindowFitTest, TheMessageLogOpensAtItsLeftEdgeWithTheNewestMessageInView) {
    host::qt::MessageLog& log = desktop_->messageLog();
    // Long enough to run past the right edge; with short lines a horizontal value of 0 would prove
    // nothing.
    std::string wide(400, 'x');
    for (int i = 1; i <= 60; ++i) log.add("notice", "message " + std::to_string(i) + " " + wide);
    log.showLog();
    QApplication::processEvents();
    const QPlainTextEdit& lines = log.lines();
    EXPECT_EQ(lines.horizontalScrollBar()->value(), 0) << "the times stay in view";
    // Shows that the messages overflow the view; otherwise the next check would pass as 0 == 0.
    EXPECT_GT(lines.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(lines.verticalScrollBar()->value(), lines.verticalScrollBar()->maximum());
    // Looks up the text block painted 4 pixels above the viewport's bottom, which must be the last
    // message added.
    EXPECT_TRUE(lines.cursorForPosition(QPoint(2, lines.viewport()->height() - 4)).block().text().contains("message 60"));
    log.add("notice", "message 61 " + wide);
    EXPECT_EQ(lines.horizontalScrollBar()->value(), 0) << "a message while the log shows";
    log.close();
}

}  // namespace
