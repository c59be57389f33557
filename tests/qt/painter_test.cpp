// The painter and the layout it shares with the windows: colours at sample
// points where each object lies, state shown (values, focus, current row,
// pressed button, scroll position), the scale, design mode, and what lies
// under a point.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/qt_start.h"
#include "host/ui/documents/design_session.h"
#include "host/qt/form_layout.h"
#include "host/qt/form_painter.h"
#include "tests/qt/sample_form.h"
#include "tests/support/quiet_desktop.h"
#include "tests/support/result_check.h"

namespace {

using host::qt::Hit;
using host::qt::Scale;
using host::ui::Form;
using host::ui::FormMode;
using qttest::colorAt;
using qttest::inkIn;

const QColor kGrey(192, 192, 192), kWhite(255, 255, 255), kBlack(0, 0, 0), kShadow(128, 128, 128);

// Paints and hit-tests the sample form without any window: the form is opened in the runtime
// against a quiet desktop, and the image comes straight from paintForm. Every test calls open()
// first, as form_ is null until then.
class PainterTest : public ::testing::Test {
protected:
    // The number of items decides what the grid shows: five rows fit, so 8 items bring a scroll
    // bar and 3 leave empty rows.
    void open(int items, FormMode mode = FormMode::Run) {
        qttest::addSample(ws_, items);
        ws_.rt().setDesktop(&desktop_);
        auto opened = ws_.rt().openForm(qttest::kSampleForm, mode);
        ASSERT_TRUE(host::ok(opened));
        form_ = *opened;
    }
    void TearDown() override {
        if (form_) ws_.rt().closeForm(*form_);
        form_.reset();
        // The runtime holds a plain pointer to desktop_, which is destroyed before ws_ because it
        // is declared after it. The form is closed first, while the desktop is still there.
        ws_.rt().setDesktop(nullptr);
    }
    // Factor 1 means 15 twips to the pixel, the size at 96 dpi.
    QImage paint(double factor = 1.0) { return host::qt::paintForm(*form_, Scale{factor}); }
    host::ui::UIObject& obj(const std::string& name) { return *form_->object(name); }

    qttest::Workspace ws_;
    QuietDesktop desktop_{"nein", "nein"};
    std::shared_ptr<Form> form_;
};

struct Sample {
    const char* what;
    int x, y;  // twips on the page
    QColor color;
};

// Places stay in twips for any scale, because colorAt applies the factor. A place off the image
// gives an invalid colour, which equals none of the samples, so a mistyped point fails instead of
// passing.
void expectColors(const QImage& img, std::initializer_list<Sample> samples, double factor = 1.0) {
    for (const Sample& s : samples)
        EXPECT_EQ(colorAt(img, s.x, s.y, factor), s.color)
            << s.what << " at " << s.x << "," << s.y << " (factor " << factor << ")";
}

TEST_F(PainterTest, EachObjectIsPaintedAtItsPlace) {
    open(8);
    QImage img = paint();
    // The size is rounded to the nearest pixel: a width of 5000 twips is 333.3 pixels here and
    // 666.7, so 667, at factor 2.
    EXPECT_EQ(img.size(), QSize(333, 280));
    // Some samples differ by a single pixel on purpose. Twips 135, 152 and 167 divided by 15 fall
    // on pixels 9, 10 and 11: the last one of the page, then the two of the frame, whose edge lies
    // at 150. Moving such a point by 15 twips tests another pixel.
    expectColors(img, {
        {"page", 4700, 200, kGrey},
        {"box fill", 450, 550, QColor(255, 0, 0)},
        {"style 5 frame, 2 px of 30 twips", 152, 550, kBlack},
        {"style 5 frame, second pixel", 167, 550, kBlack},
        {"left of the box", 135, 550, kGrey},
        {"style 10: shadow outside", 902, 550, kShadow},
        {"style 10: frame colour inside", 917, 550, kBlack},
        {"style 10: light at the foot", 1200, 695, kWhite},
        {"style 11: light at the left", 1652, 550, kWhite},
        {"style 11: frame colour at the right", 2240, 550, kBlack},
        {"style 11: shadow inside at the right", 2225, 550, kShadow},
        {"horizontal line", 2700, 560, QColor(0, 0, 255)},
        {"above the line", 2700, 520, kGrey},
        {"field fill", 1000, 1050, kWhite},
        {"check box square", 382, 1500, kWhite},
        {"header fill", 2300, 2050, kGrey},
        {"frame fill beside a row", 2440, 2320, kWhite},
        {"current row while the focus is elsewhere", 2210, 2320, kShadow},
        {"second row, no fill", 2210, 2560, kWhite},
        {"scroll bar thumb at the top", 2545, 2600, kGrey},
        {"scroll bar track below it", 2545, 3100, QColor(223, 223, 223)},
        {"button face", 200, 3900, kGrey},
        {"button raised: light at the top left", 155, 3605, kWhite},
        {"button raised: dark at the bottom right", 1040, 3950, kBlack},
    });
    // Text is checked only for some ink in its place, so the tests do not depend on the shapes a
    // font gives the letters.
    EXPECT_TRUE(inkIn(img, {150, 60, 1800, 240}, kGrey)) << "the title's text";
    EXPECT_TRUE(inkIn(img, {600, 1380, 1200, 240}, kGrey)) << "the check box's caption";
    EXPECT_TRUE(inkIn(img, {210, 1930, 1500, 240}, kGrey)) << "the column heading";
    EXPECT_TRUE(inkIn(img, {230, 2440, 1000, 240}, kWhite)) << "the value of row 2";
    // Rows are 240 twips high: row 2 starts at 2440, so row 5 starts at 2440 + 3 * 240 = 3160.
    EXPECT_TRUE(inkIn(img, {230, 3160, 1000, 240}, kWhite)) << "the value of row 5";
    EXPECT_FALSE(inkIn(img, {2800, 1300, 2000, 500}, kGrey)) << "an empty part of the page";
}

TEST_F(PainterTest, TheScaleMultipliesPlacesAndSizes) {
    open(8);
    QImage img = paint(2.0);
    EXPECT_EQ(img.size(), QSize(667, 560));
    // The places are the same twips as at factor 1, but the pixels are finer: the frame from 150
    // to 180 now covers pixels 20 to 23, and 160 falls on 21 while 140 falls on 18, outside it.
    expectColors(img,
                 {
                     {"page", 4700, 200, kGrey},
                     {"box fill", 450, 550, QColor(255, 0, 0)},
                     {"frame, 4 px of 30 twips", 160, 550, kBlack},
                     {"left of the box", 140, 550, kGrey},
                     {"button face", 200, 3900, kGrey},
                 },
                 2.0);
    EXPECT_TRUE(inkIn(img, {150, 60, 1800, 240}, kGrey, 2.0));
}

TEST_F(PainterTest, StateIsShown) {
    open(8);
    QImage before = paint();
    EXPECT_FALSE(inkIn(before, {600, 960, 1300, 180}, kWhite)) << "the empty field";

    ASSERT_TRUE(form_->setValue(obj("Entry"), host::Value("Hello")));
    ASSERT_TRUE(form_->setValue(obj("Agree"), host::Value(true)));
    // The click moves both the focus and the current row. That is why row 2 turns blue below,
    // while row 1, shown in the shadow colour as long as the focus was elsewhere, goes back to
    // white.
    ASSERT_TRUE(form_->click(obj("Item"), 2));
    // Only the pressed state is set, so the button is painted sunken without its action being run.
    // It is taken back below, before the grid is scrolled and painted again.
    form_->input().setPressed(&obj("Go"));
    QImage img = paint();
    EXPECT_TRUE(inkIn(img, {300, 960, 600, 180}, kWhite)) << "the field's value";
    EXPECT_TRUE(inkIn(img, {330, 1445, 105, 105}, kWhite)) << "the tick";
    expectColors(img, {
        {"the current row, focused", 2210, 2560, QColor(0, 0, 128)},
        {"the row left", 2210, 2320, kWhite},
        {"a pressed button is sunken", 155, 3605, kBlack},
    });
    form_->input().setPressed(nullptr);

    // Scrolled to the end, the thumb sits at the foot of the track.
    form_->scroll(obj("Grid"), 10);
    // With 8 rows and 5 in view the highest top row is 8 - 5 + 1 = 4, so scrolling by 10 stops
    // there.
    EXPECT_EQ(obj("Grid").topRow, 4);
    img = paint();
    expectColors(img, {{"thumb at the foot", 2545, 3100, kGrey}, {"track at the top", 2545, 2400, QColor(223, 223, 223)}});
}

TEST_F(PainterTest, NoScrollBarWhenAllRowsFit) {
    open(3);
    QImage img = paint();
    // The same point shows the thumb when there are 8 rows.
    expectColors(img, {{"the strip is the frame's fill", 2545, 2600, kWhite}});
    EXPECT_TRUE(inkIn(img, {230, 2680, 1000, 240}, kWhite)) << "row 3";
    // Row 4 would start at 2200 + 3 * 240 = 2920.
    EXPECT_FALSE(inkIn(img, {230, 2920, 1000, 240}, kWhite)) << "no row 4";
}

TEST_F(PainterTest, DesignModeShowsOutlinesNamesAndTheSelectedObjectsProperties) {
    open(3, FormMode::Design);
    QImage img = paint();
    // The properties panel is added to the right of the page and is 220 pixels wide, so the page
    // keeps its own width and places.
    EXPECT_EQ(img.width(), 333 + 220) << "page and properties panel";
    expectColors(img, {
        {"outline of the title", 151, 61, QColor(0, 0, 160)},
        {"the panel", 5000 + 1650, 3900, QColor(255, 255, 240)},
    });
    // In design mode a click selects the object instead of acting on it.
    ASSERT_TRUE(form_->click(obj("RedBox")));
    EXPECT_EQ(host::ui::designOf(*form_)->selected(), &obj("RedBox"));
    QImage selected = paint();
    // 130 twips is pixel 8, left of the box's edge at pixel 10: the handles reach beyond the
    // object they belong to.
    expectColors(selected, {{"a handle at the corner", 130, 380, QColor(220, 0, 0)}});
    // Only the panel's columns, 334 to 552, are compared. The handles change the page as well, and
    // on the whole image they alone would make the two differ.
    QRect panel(334, 0, 219, 280);
    EXPECT_NE(img.copy(panel), selected.copy(panel)) << "the panel shows the selected object";
}

TEST_F(PainterTest, HitTestFindsTheObjectThatTakesTheClick) {
    open(8);
    // What a click at a point in twips should find. Row 0 stands for no row, as rows count from 1,
    // and part tells the pieces of a scroll bar from the object itself.
    struct Case {
        const char* what;
        int x, y;
        const char* object;
        long row;
        Hit::Part part;
    };
    const Case cases[] = {
        {"a box", 450, 550, "RedBox", 0, Hit::Part::Object},
        {"a button's caption", 400, 3700, "GoLabel", 0, Hit::Part::Object},
        {"a check box's caption", 1000, 1500, "Agree", 0, Hit::Part::Object},
        {"the drop-down button", 3465, 1050, "ChoiceList", 0, Hit::Part::Object},
        {"the drop-down field", 2500, 1050, "Choice", 0, Hit::Part::Object},
        {"a field in row 3", 1000, 2800, "Item", 3, Hit::Part::Object},
        {"a column heading", 300, 2000, "ItemHeading", 0, Hit::Part::Object},
        {"the scroll bar's up arrow", 2545, 2290, "Grid", 0, Hit::Part::ScrollUp},
        {"the scroll bar's down arrow", 2545, 3300, "Grid", 0, Hit::Part::ScrollDown},
        {"the thumb", 2545, 2600, "Grid", 0, Hit::Part::Thumb},
        {"the track below the thumb", 2545, 3100, "Grid", 0, Hit::Part::PageDown},
        {"the empty page", 4000, 1500, "Page", 0, Hit::Part::Object},
    };
    for (const Case& c : cases) {
        Hit h = host::qt::hitTest(*form_, QPoint(c.x, c.y));
        // Has to be an ASSERT, since the lines below go through the pointer.
        ASSERT_TRUE(h.object) << c.what;
        EXPECT_EQ(h.object->name(), c.object) << c.what;
        EXPECT_EQ(h.row, c.row) << c.what;
        EXPECT_EQ(h.part, c.part) << c.what;
    }
    EXPECT_FALSE(host::qt::hitTest(*form_, QPoint(6000, 100)).object) << "outside the page";
}

TEST_F(PainterTest, HitTestBelowTheLastRowGivesTheFrame) {
    open(3);
    // 3300 lies where a fifth row would be, from 3160 to 3400. With only three rows the hit must
    // not name a row that has no record.
    Hit h = host::qt::hitTest(*form_, QPoint(1000, 3300));
    ASSERT_TRUE(h.object);
    EXPECT_EQ(h.object->name(), "Grid");
    EXPECT_EQ(h.row, 0);
}

TEST_F(PainterTest, HitTestInDesignModeTakesTheSmallestObject) {
    open(3, FormMode::Design);
    // In run mode the same point gives the check box Agree, which takes the click for its caption;
    // in design mode the caption must be selectable by itself.
    EXPECT_EQ(host::qt::hitTest(*form_, QPoint(1000, 1500)).object->name(), "AgreeLabel");
    EXPECT_EQ(host::qt::hitTest(*form_, QPoint(450, 550)).object->name(), "RedBox");
}

TEST_F(PainterTest, TheSnapshotterWritesThePageAt96Dpi) {
    open(3);
    auto snapshot = app::makeSnapshotter(0, nullptr);
    std::string file = (ws_.dir() / "sample.png").string(), why;
    ASSERT_TRUE(ok(snapshot(*form_, file)));
    QImage img(QString::fromStdString(file));
    // At 96 dpi a pixel is 1440 / 96 = 15 twips, so the file has the size of an image painted at
    // factor 1.
    EXPECT_EQ(img.size(), QSize(333, 280));
    expectColors(img, {{"box fill", 450, 550, QColor(255, 0, 0)}, {"page", 4700, 200, kGrey}});

    // The folder is not created on the way; the failure comes back as a result whose reason can be
    // read.
    why = host::reasonOf(snapshot(*form_, (ws_.dir() / "no-such-folder" / "x.png").string()));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
}

}  // namespace
