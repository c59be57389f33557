// The report's preview on the Qt desktop (offscreen): page keys and buttons
// move through the pages, zoom fits the page or its width or shows it at
// 100%, a PDF export reads back with pdftotext and a failed one leaves no
// file; a text wider than its box is clipped; the design view shows the
// bands' names.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <array>
#include <cstdio>
#include <fstream>

#include "host/qt/qt_desktop.h"
#include <QPrinter>

#include "host/qt/report_export.h"
#include "host/qt/report_painter.h"
#include "host/qt/report_window.h"
#include "host/qt/snapshot.h"
#include "host/ui/documents/design_session.h"
#include "tests/qt/qt_support.h"
#include "tests/support/result_check.h"

namespace {

using host::qt::ReportWindow;
using Zoom = host::ui::ReportDocument::Zoom;
namespace fs = std::filesystem;

std::string pdfText(const fs::path& pdf) {
    std::string out;
    FILE* p = popen(("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

class ReportWindowTest : public qttest::DesktopTest {
protected:
    ReportWindowTest() : DesktopTest(true) {}
    void SetUp() override {
        DesktopTest::SetUp();
        ws_.rt().clock().fixDate(host::Date{2026, 12, 24});
    }
    ReportWindow* openSales() {
        EXPECT_TRUE(ok(ws_.rt().openReport(":form:sales", host::ui::FormMode::Run)));
        if (ws_.rt().windows().empty()) return nullptr;
        return desktop_->reportWindowOf(*ws_.rt().windows().back());
    }
};

TEST_F(ReportWindowTest, KeysMoveThroughThePagesAndTheCounterFollows) {
    ReportWindow* w = openSales();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Sales by customer");
    EXPECT_EQ(w->counterText(), "Page 1 of 7");
    QImage first = w->pageImage();
    QTest::keyClick(w, Qt::Key_PageDown);
    EXPECT_EQ(w->counterText(), "Page 2 of 7");
    EXPECT_NE(w->pageImage(), first) << "another page is painted";
    QTest::keyClick(w, Qt::Key_End);
    EXPECT_EQ(w->counterText(), "Page 7 of 7");
    QTest::keyClick(w, Qt::Key_PageDown);
    EXPECT_EQ(w->counterText(), "Page 7 of 7");
    QTest::keyClick(w, Qt::Key_PageUp);
    EXPECT_EQ(w->counterText(), "Page 6 of 7");
    QTest::keyClick(w, Qt::Key_Home);
    EXPECT_EQ(w->counterText(), "Page 1 of 7");
    EXPECT_EQ(w->pageImage(), first);
}

TEST_F(ReportWindowTest, ZoomFitsThePageItsWidthOrShowsItAtActualSize) {
    ReportWindow* w = openSales();
    ASSERT_TRUE(w);
    w->resize(600, 500);
    w->show();
    QCoreApplication::processEvents();
    w->setZoom(Zoom::FitPage);
    QSize page = w->pageImage().deviceIndependentSize().toSize();
    EXPECT_LT(page.height(), 500) << "the whole page fits";
    w->setZoom(Zoom::FitWidth);
    QSize wide = w->pageImage().deviceIndependentSize().toSize();
    EXPECT_GT(wide.width(), page.width());
    EXPECT_GT(wide.height(), 500) << "fit width scrolls down the page";
    w->zoomBox()->setCurrentIndex(2);
    EXPECT_NEAR(w->pixelsPerTwip(), 1.0 / 15, 0.02) << "100% at about 96 dpi";
    EXPECT_EQ(ws_.rt().windows().size(), 1u);
}

TEST_F(ReportWindowTest, APdfExportReadsBackAndAFailedOneLeavesNoFile) {
    ReportWindow* w = openSales();
    ASSERT_TRUE(w);
    fs::path pdf = ws_.dir() / "work" / "sales.pdf";
    ASSERT_TRUE(w->exportPdfTo(pdf.string()));
    std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Sales by customer"), std::string::npos);
    EXPECT_NE(text.find("24.12.2026"), std::string::npos);
    EXPECT_NE(text.find("Ada Lovelace"), std::string::npos) << "a linked table's field";
    EXPECT_NE(text.find("Page 1 of 7"), std::string::npos);
    EXPECT_NE(text.find("Page 7 of 7"), std::string::npos);
    EXPECT_NE(text.find("Grand total"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 7) << "seven pages";

    // A folder that is a file: False with the reason, no file left.
    fs::path blocker = ws_.dir() / "work" / "plain";
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(w->exportPdfTo((blocker / "out.pdf").string()));
    // A cancelled export keeps the file that was there.
    auto* doc = w->document();
    auto cancelled = host::qt::exportReportPdf(*doc, pdf.string(), [](long n, long) { return n < 3; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.reason(), "cancelled");
    EXPECT_NE(pdfText(pdf).find("Page 7 of 7"), std::string::npos) << "the earlier export is as it was";
    fs::path none = ws_.dir() / "work" / "none.pdf";
    EXPECT_FALSE(host::qt::exportReportPdf(*doc, none.string(), [](long, long) { return false; }));
    EXPECT_FALSE(fs::exists(none));
}

// Texts are not measured before they are drawn: one too wide for its box,
// in a large font after one in a small font, is still cut at the box.
TEST(ReportPainterTest, ATextWiderThanItsBoxIsClippedWhateverWasPaintedBefore) {
    qttest::qtApp();
    host::report::ReportObject small, large;
    small.font.points = 8;
    large.font.points = 40;
    host::report::Page page;
    page.items.push_back({host::report::PageItem::Kind::Text, {100, 100, 4000, 400}, &small, "MMMM"});
    // 4 M's of 8 points with room to spare are 800 twips: within 1200; of 40 points they are far wider.
    page.items.push_back({host::report::PageItem::Kind::Text, {100, 600, 1200, 1000}, &large, "MMMM"});
    host::report::Paper paper;
    paper.width = 6000;
    paper.height = 2000;
    QImage img = host::qt::reportPageImage(page, paper, 0.1);
    auto inked = [&](int fromX, int toX, int fromY, int toY) {
        int n = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = fromX; x < toX; ++x) n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(inked(10, 130, 60, 160), 0) << "the large text shows in its box";
    EXPECT_EQ(inked(131, 600, 60, 160), 0) << "and nothing of it beyond the box";
    EXPECT_GT(inked(10, 400, 10, 50), 0) << "the small text shows";
}

TEST_F(ReportWindowTest, PrintingGoesThroughQPrinter) {
    ReportWindow* w = openSales();
    ASSERT_TRUE(w);
    fs::path out = ws_.dir() / "work" / "printed.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(out.string()));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    ASSERT_TRUE(host::qt::printReport(*w->document(), printer));
    std::string text = pdfText(out);
    EXPECT_NE(text.find("Page 2 of 7"), std::string::npos);
    EXPECT_NE(text.find("Page 3 of 7"), std::string::npos);
    EXPECT_EQ(text.find("Page 1 of 7"), std::string::npos) << "only the pages chosen";
}

TEST_F(ReportWindowTest, TheDesignViewShowsTheBandsByName) {
    ASSERT_TRUE(ok(ws_.rt().openReport(":form:sales", host::ui::FormMode::Design)));
    host::ui::Form& f = *ws_.rt().windows().back();
    EXPECT_FALSE(desktop_->reportWindowOf(f)) << "design mode is a form's design view";
    for (const char* band : {"Page Header", "Group Header: Customer", "Detail", "Group Footer: Customer",
                             "Page Footer", "Report Footer"})
        EXPECT_TRUE(f.object(band)) << band;
    EXPECT_EQ(f.object("GrandTotal")->text, "Sum(Amount) over report");
    EXPECT_EQ(f.object("CustomerName")->text, "[customers.Name]");
    fs::path png = ws_.dir() / "work" / "design.png";
    ASSERT_TRUE(ok(host::qt::saveSnapshot(f, png.string())));
    QImage img(QString::fromStdString(png.string()));
    ASSERT_FALSE(img.isNull());
    // The strip of the page header is light grey with the band's name on it.
    EXPECT_TRUE(qttest::inkIn(img, {0, 0, 1500, 200}, QColor(240, 240, 240))) << "a name tag on the first strip";
}

// A band strip is drawn by the design view, not part of the report: a click
// on it selects nothing, so a drag begun there moves no object selected before.
TEST_F(ReportWindowTest, AClickOnABandStripSelectsNothing) {
    ASSERT_TRUE(ok(ws_.rt().openReport(":form:sales", host::ui::FormMode::Design)));
    host::ui::Form& f = *ws_.rt().windows().back();
    ASSERT_TRUE(host::ui::designOf(f));
    host::ui::DesignSession& d = *host::ui::designOf(f);
    EXPECT_TRUE(d.designs(*f.object("Title")));
    EXPECT_FALSE(d.designs(*f.object("Group Header: Customer")));
    d.click(*f.object("Title"), false);
    EXPECT_EQ(d.model().selection(), std::vector<std::string>{"Title"});
    d.click(*f.object("Group Header: Customer"), false);
    EXPECT_TRUE(d.model().selection().empty());
    EXPECT_EQ(d.selected(), nullptr);
}

}  // namespace
