// The designer on the Qt desktop with real mouse and key input: selecting,
// Shift+click, moving and resizing by dragging on the grid, a rubber band,
// a property changed in the panel, undo, and the question on closing; the
// report designer's menu by mouse and keys; name tags and long texts painted
// clear of their neighbours.
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "host/design/form_design.h"
#include "host/qt/design_overlay.h"
#include "host/qt/form_painter.h"
#include "host/qt/qt_desktop.h"
#include "host/ui/documents/design_session.h"
#include "tests/qt/qt_support.h"
#include "tests/support/result_check.h"

namespace {

using host::qt::FormWindow;
using qttest::Driver;

// Positions are in twips, and the drags below rely on them: Label and Entry share the row from 300
// to 600, and Note stands alone with empty page around it. The test ends by comparing the file
// with this text byte for byte, so its layout counts too.
const char* const kPlain = R"({
  "kind": "form", "name": "Plain", "title": "Plain",
  "page": {"name": "Page", "w": 5000, "h": 3000, "objects": [
    {"name": "Label", "kind": "text", "x": 300, "y": 300, "w": 1500, "h": 300, "text": "Name"},
    {"name": "Entry", "kind": "field", "x": 2100, "y": 300, "w": 1800, "h": 300},
    {"name": "Note", "kind": "text", "x": 300, "y": 2200, "w": 1500, "h": 300, "text": "Note"}
  ]}
})";

class DesignerTest : public qttest::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        ws_.writeFile("form/plain.fsl", kPlain);
    }
    void run(Driver& d) { runForm(d, ":form:plain", true); }
    FormWindow* window() { return qttest::windowTitled("Plain [Design]"); }
    // Goes through the open form's design session, so it can be called only while that form is
    // open, as in a driver step.
    host::design::FormDesign& model() { return host::ui::designOf(*form_)->model(); }
    // Reads the number from the design document itself, not from what is painted. The object and
    // the key must exist, since the result of the search is dereferenced unchecked; the document
    // is only read, despite the cast.
    int prop(const std::string& object, const char* key) {
        return (*host::design::findObject(const_cast<host::design::Json&>(model().document()), object))[key].get<int>();
    }
    // Press, a single move to the end point, release. The move event is built by hand so that it
    // carries the left button as held down; its own button is NoButton because a move changes
    // none. sendEvent delivers it before returning, so it arrives ahead of the release.
    void drag(FormWindow* w, QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mousePress(w, Qt::LeftButton, m, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, m);
        QApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, m, to);
    }
};

TEST_F(DesignerTest, TheMouseSelectsMovesResizesAndThePanelChangesAProperty) {
    Driver d;
    d.when("the design window", [&] { return window(); }, [&] {
        FormWindow* w = window();
        qttest::click(w, "Label");
        EXPECT_EQ(model().selection(), (std::vector<std::string>{"Label"}));
        // A drag of 290 twips lands on the 60-twip grid: 300 to the right.
        drag(w, w->widgetPoint(900, 450), w->widgetPoint(1190, 450));
        // 300 + 290 = 590, and the nearest multiple of 60 is 600.
        EXPECT_EQ(prop("Label", "x"), 600);
        EXPECT_EQ(prop("Label", "y"), 300);
        // Shift+click adds; a drag then moves both.
        QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, w->centreOf(*form_->object("Entry")));
        EXPECT_EQ(model().selection(), (std::vector<std::string>{"Label", "Entry"}));
        // Pressed inside Entry without Shift: a press on an object that is already selected keeps
        // the whole selection, so both go down by 120, from 300 to 420.
        drag(w, w->widgetPoint(3000, 450), w->widgetPoint(3000, 570));
        EXPECT_EQ(prop("Label", "y"), 420);
        EXPECT_EQ(prop("Entry", "y"), 420);
        // The corner mark resizes.
        qttest::click(w, "Entry");
        // Entry now ends at 3900 across and 720 down. The press is 15 twips inside that corner and
        // the release 105 and 45 beyond it, a drag of 120 by 60: the width goes from 1800 to 1920
        // and the height from 300 to 360.
        drag(w, w->widgetPoint(2100 + 1800 - 15, 420 + 300 - 15), w->widgetPoint(2100 + 1800 + 105, 420 + 300 + 45));
        EXPECT_EQ(prop("Entry", "w"), 1920);
        EXPECT_EQ(prop("Entry", "h"), 360);
        // A press on the empty page selects nothing, the panel included.
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, w->widgetPoint(100, 2000));
        // Checked before the release, because the press alone must clear the selection.
        EXPECT_TRUE(model().selection().empty());
        EXPECT_EQ(host::ui::designOf(*form_)->selected(), nullptr) << "the panel still showed the object selected before";
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, w->widgetPoint(100, 2000));
        // A rubber band over the empty page selects what lies inside it.
        drag(w, w->widgetPoint(100, 2000), w->widgetPoint(2000, 2700));
        // The band from (100, 2000) to (2000, 2700) holds all of Note, which spans 300 to 1800 and
        // 2200 to 2500. Label and Entry lie above it.
        EXPECT_EQ(model().selection(), (std::vector<std::string>{"Note"}));
        // A double-click on the panel's row of "text" asks for the new text.
        QPoint row;
        const QPoint page0 = w->widgetPoint(0, 0);
        // The panel begins where the page ends, at 5000, so the search goes down a column 1500
        // inside it until a point answers to "text". A null point stands for not found yet, and
        // propertyAt is given points relative to the page's corner.
        for (int y = 0; y < 3000 && row.isNull(); y += 15) {
            QPoint p = w->widgetPoint(5000 + 1500, y);
            if (host::qt::propertyAt(*form_, w->scale(), p - page0, w) == std::optional<std::string>("text")) row = p;
        }
        ASSERT_FALSE(row.isNull()) << "the panel shows the text";
        // Queued before the double-click because the dialog is modal: the double-click does not
        // return until the dialog is closed, and this runs inside the dialog's own event loop.
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            dlg->setTextValue("Remarks");
            dlg->accept();
        });
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, row);
        EXPECT_EQ(form_->object("Note")->text, "Remarks");
        qttest::key(w, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(form_->object("Note")->text, "Note");
        // The arrow key does not snap to the 60-twip grid: 300 + 15 = 315.
        qttest::key(w, Qt::Key_Right, Qt::NoModifier);  // one screen pixel
        EXPECT_EQ(prop("Note", "x"), 315);
        w->close();
    });
    // A step of its own, since closing the changed design brings up a box that has to be answered
    // before the window can go.
    d.when("the question on closing", [&] { return qttest::messageBoxTitled("Save changes"); }, [&] {
        auto* box = qobject_cast<QMessageBox*>(qttest::messageBoxTitled("Save changes"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Save changes to :form:plain?");
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Nein") b->click();
    });
    run(d);
    // Read after the run is over. Label, Entry and Note were all changed in the design, so an
    // unchanged file shows that nothing was written.
    std::ifstream in(ws_.dir() / "form" / "plain.fsl");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), kPlain) << "Nein leaves the file as it was";
}

// At 15 twips a pixel Narrow is 40 pixels wide, far too little for its text, while Caption has 160
// pixels for one word.
const char* const kReadable = R"({
  "kind": "form", "name": "Readable", "title": "Readable",
  "page": {"name": "Page", "w": 5000, "h": 3000, "objects": [
    {"name": "Caption", "kind": "text", "x": 300, "y": 600, "w": 2400, "h": 300, "text": "Names", "font": {"size": 10}},
    {"name": "Narrow", "kind": "text", "x": 300, "y": 1500, "w": 600, "h": 300,
     "text": "A long text that runs on and on", "font": {"size": 10}}
  ]}
})";

// True if any pixel is darker than grey 100 of 255, which passes over light lines and backgrounds.
// QRect's right and bottom are the last pixels inside, hence the <=. The rectangle must lie within
// the image.
bool inkIn(const QImage& img, QRect r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 100) return true;
    return false;
}

TEST_F(DesignerTest, NameTagsLeaveTheTextsAndALongTextStaysInItsBox) {
    ws_.writeFile("form/readable.fsl", kReadable);
    auto opened = ws_.rt().openForm(":form:readable", host::ui::FormMode::Design);
    ASSERT_TRUE(host::ok(opened));
    host::ui::Form& f = **opened;
    host::ui::DesignSession& d = *host::ui::designOf(f);
    // Both pictures are painted from one form with nothing but this flag changed, so any
    // difference between them comes from the name tags.
    d.showNames = true;
    QImage named = host::qt::paintForm(f);
    d.showNames = false;
    QImage bare = host::qt::paintForm(f);
    // 15 twips a pixel: the caption's inside is the same with and without its tag.
    const QRect caption(300 / 15 + 1, 600 / 15 + 1, 2400 / 15 - 2, 300 / 15 - 2);
    // Comes before the comparison, as two empty areas would be equal too. In the same way the last
    // of the three checks makes sure that tags were painted at all.
    EXPECT_TRUE(inkIn(named, caption)) << "the caption's text shows";
    EXPECT_EQ(named.copy(caption), bare.copy(caption)) << "a name tag covers the text";
    EXPECT_NE(named, bare) << "the names show somewhere";
    // Nothing of the narrow box's text beyond its right edge.
    const QRect beyond((300 + 600) / 15 + 2, 1500 / 15, 120, 300 / 15);
    // The text must show inside the box first; otherwise a text not painted at all would pass the
    // next check. The area beyond starts at pixel 62, two past the box's right edge at 60, to keep
    // clear of its border.
    EXPECT_TRUE(inkIn(bare, QRect(300 / 15 + 1, 1500 / 15 + 1, 600 / 15 - 2, 300 / 15 - 2)));
    EXPECT_FALSE(inkIn(bare, beyond)) << "the text runs over its box";
}

class ReportDesignerTest : public qttest::DesktopTest {
protected:
    ReportDesignerTest() : DesktopTest(true) {}
};

TEST_F(ReportDesignerTest, TheMouseAddsATextToABandThroughTheMenu) {
    ASSERT_TRUE(host::ok(ws_.rt().openReport(":form:sales.rsl", host::ui::FormMode::Design)));
    host::ui::Form* f = ws_.rt().activeForm();
    host::ui::DesignSession& d = *host::ui::designOf(*f);
    // The band's area on the design page. The click below is placed relative to it, because an
    // object's x and y count from its band's corner.
    auto area = d.placeArea("bands.pageHeader");
    ASSERT_TRUE(area);
    Driver drv;
    drv.when("the report's design window", [&] { return qttest::windowTitled("Sales by customer [Design]"); }, [&] {
        FormWindow* w = qttest::windowTitled("Sales by customer [Design]");
        // The menu: Add is the first item; Right opens it on Text, Return takes it.
        QTimer::singleShot(0, [] {
            QWidget* menu = QApplication::activePopupWidget();
            ASSERT_TRUE(menu);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Right);
            // The submenu exists only after the Right key has been handled, so a second timer
            // looks for it as the active popup then.
            QTimer::singleShot(0, [] {
                QWidget* sub = QApplication::activePopupWidget();
                ASSERT_TRUE(sub);
                QTest::keyClick(sub, Qt::Key_Return);
            });
        });
        // The timer above must already be queued, as the menu is worked while this click is still
        // being handled. The offsets 600 and 120 are multiples of 60, so the new text lands
        // exactly there.
        QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, w->widgetPoint(area->x + 600, area->y + 120));
        const auto* added = host::design::findObject(d.model().document(), "Text1");
        ASSERT_TRUE(added) << "the menu's Add/Text added nothing";
        EXPECT_EQ(d.model().placeOf("Text1"), "bands.pageHeader");
        EXPECT_EQ((*added)["x"], 600);
        EXPECT_EQ((*added)["y"], 120);
        EXPECT_EQ(d.model().selection(), std::vector<std::string>{"Text1"});
        w->close();
    });
    drv.when("the question on closing", [&] { return qttest::messageBoxTitled("Save changes"); }, [&] {
        auto* box = qobject_cast<QMessageBox*>(qttest::messageBoxTitled("Save changes"));
        ASSERT_TRUE(box);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Nein") b->click();
    });
    // The report was opened by hand at the top, before the steps were set up, so here the driver
    // only has to run until its window is closed.
    runUntilClosed(drv);
}

}  // namespace
