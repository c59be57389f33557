// Typing into fields in real Qt windows: the text selected on entering, the
// caret and Shift-selection keys, the system clipboard with Ctrl+C/X/V, and
// the status line of a table view and below a user's own form (never below a
// form with compiled code), and line breaks in a memo.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "host/qt/form_layout.h"
#include "host/qt/qt_desktop.h"
#include "tests/qt/sample_form.h"

namespace {

using host::qt::FormWindow;
using host::ui::Form;
using qttest::Driver;

// Fixture with the sample form and a small table of orders, whose numeric second field lets the
// tests tell the text being edited from the value that is stored.
class FieldEditingTest : public qttest::DesktopTest {
protected:
    void SetUp() override {
        // The base class's set-up comes first, before anything is added to the workspace.
        DesktopTest::SetUp();
        qttest::addSample(ws_, 2);
        ws_.makeTable(":work:orders", {{"Item", "A20"}, {"Amount", "N"}},
                      {{host::Value("Tea"), host::Value(2.5)}, {host::Value("Rice"), host::Value(4.0)}});
    }
};

TEST_F(FieldEditingTest, SelectionCaretAndTheClipboardInATableView) {
    auto opened = ws_.rt().openTableView(":work:orders");
    // The next line takes the newest window, which would be the wrong one or none at all if
    // opening had failed.
    ASSERT_TRUE(opened) << opened.reason();
    // The window just opened is the last in the list. The runtime keeps ownership, so this pointer
    // and the object reference below are good only while the view is open; the code after the run
    // uses neither.
    Form* view = ws_.rt().windows().back().get();
    host::ui::UIObject& amount = *view->object("Amount");
    Driver d;
    d.when("the table view", [&] { return qttest::windowTitled(":work:orders"); }, [&] {
        FormWindow* w = qttest::windowTitled(":work:orders");
        EXPECT_EQ("Record 1 of 2 (Browse)", view->statusText());
        // F9 takes the view from Browse to Edit, as the status texts before and after show. The
        // typing below depends on it.
        qttest::key(w, Qt::Key_F9);
        qttest::click(w, "Amount", 1);
        EXPECT_EQ("Record 1 of 2 (Edit)", view->statusText());
        EXPECT_EQ(0, amount.selStart);
        EXPECT_EQ(3, amount.selLength) << "entering selects \"2.5\"";
        // The text ends in a bare point on purpose. Turning it into a number and back at each key
        // would lose the point, and the 5 typed later would give 125 instead of 12.5.
        qttest::type(w, "12.");
        EXPECT_EQ("12.", view->displayText(amount)) << "typing replaces the selection; the point stays";
        // From the start, two steps right with Shift held select the characters "12" of "12.",
        // which is what Ctrl+C then copies.
        qttest::key(w, Qt::Key_Home);
        qttest::key(w, Qt::Key_Right, Qt::ShiftModifier);
        qttest::key(w, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(2, amount.selLength);
        qttest::key(w, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ("12", QGuiApplication::clipboard()->text().toStdString());
        // End drops the selection as well as moving the caret. Without it the 5 would replace the
        // selected "12" instead of following the point.
        qttest::key(w, Qt::Key_End);
        qttest::type(w, "5");
        qttest::key(w, Qt::Key_A, Qt::ControlModifier);
        qttest::key(w, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ("12.5", QGuiApplication::clipboard()->text().toStdString());
        // Cutting must both fill the clipboard and empty the field, hence the two checks.
        EXPECT_EQ("", view->displayText(amount));
        QGuiApplication::clipboard()->setText("7.25\nsecond line");
        qttest::key(w, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ("7.25", view->displayText(amount)) << "one line of the clipboard";
        // Moves to the second record, leaving the edited one behind. The check after the run
        // expects the pasted 7.25 in the table.
        qttest::key(w, Qt::Key_Down);
        EXPECT_EQ("Record 2 of 2 (Edit)", view->statusText());
        // The status line is painted on the table view's page.
        host::ui::UIObject* status = view->object("Status");
        ASSERT_TRUE(status);
        EXPECT_TRUE(qttest::inkIn(w->image(), status->pageRect(), QColor(192, 192, 192), w->scale().factor));
        w->close();
    });
    runUntilClosed(d);
    // Read from the table once the windows are closed, so this checks what was stored and not what
    // the view displayed.
    auto rows = ws_.records(":work:orders");
    // Stops here if the count is wrong, because the next line indexes the first row.
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(host::Value(7.25), rows[0][1]);
}

TEST_F(FieldEditingTest, TheStatusLineIsBelowAUsersFormAndNeverBelowOneWithCode) {
    // A form described by a file alone, with no compiled code behind it, over the orders table. It
    // is the counterpart of the sample form, which has code.
    ws_.writeFile("form/mine.fsl", R"({"kind": "form", "name": "Mine", "title": "Mine",
      "dataModel": [{"table": ":work:orders.db"}],
      "page": {"w": 4000, "h": 1500, "objects": [
        {"name": "Item", "kind": "field", "x": 100, "y": 100, "w": 2000, "h": 300, "table": ":work:orders.db",
         "field": "Item"}]}})");
    host::ui::FormHandle mine(ws_.rt()), sample(ws_.rt());
    auto mineOpened = mine.Open(":form:mine");
    ASSERT_TRUE(mineOpened) << mineOpened.reason();
    auto sampleOpened = sample.Open(qttest::kSampleForm);
    ASSERT_TRUE(sampleOpened) << sampleOpened.reason();
    Driver d;
    // The condition needs both windows at once, since the step dereferences both without a further
    // check.
    d.when("both windows", [&] { return qttest::windowTitled("Mine") && qttest::windowTitled("Sample"); }, [&] {
        FormWindow* m = qttest::windowTitled("Mine");
        FormWindow* s = qttest::windowTitled("Sample");
        EXPECT_EQ("Record 1 of 2 (Browse)", m->statusLine().toStdString());
        QSize page = host::qt::imageSize(*mine.form(), m->scale());
        // The window is taller than its scaled page by the room for the line, while the sample's
        // window below must match its page exactly.
        EXPECT_GT(m->height(), page.height()) << "the line lies below the page";
        EXPECT_EQ("", s->statusLine().toStdString());
        EXPECT_EQ(host::qt::imageSize(*sample.form(), s->scale()), s->size());
        // Grabs the whole widget, since the status line lies outside the page.
        QImage shot = m->grab().toImage();
        bool ink = false;
        // Searches the strip under the page for one dark pixel, starting 2 pixels below the page's
        // edge. Lightness runs from 0 to 255, so below 60 means nearly black. Both loops stop at
        // the first hit.
        for (int x = 0; x < shot.width() && !ink; ++x)
            for (int y = page.height() + 2; y < shot.height() && !ink; ++y)
                ink = shot.pixelColor(x, y).lightness() < 60;
        EXPECT_TRUE(ink) << "its text is painted";
        // Closes both windows together, which lets runUntilClosed return.
        ws_.rt().closeAllWindows();
    });
    runUntilClosed(d);
}

// A memo's line break: Ctrl+Enter types one, Ctrl+V pastes all the lines,
// and a cell draws each as the arrow a typed ↵ is drawn as.
TEST_F(FieldEditingTest, AMemoTakesLineBreaksAndItsCellDrawsThemAsArrows) {
    // Rows 2 and 3 differ only in holding a real line break or the arrow character, written as its
    // UTF-8 bytes. Row 4 has neither and serves as the contrast.
    ws_.makeTable(":work:notes", {{"Note", "M"}},
                  {{host::Value("erste")}, {host::Value("eins\nzwei")}, {host::Value("eins\xE2\x86\xB5zwei")},
                   {host::Value("einszwei")}});
    auto opened = ws_.rt().openTableView(":work:notes");
    ASSERT_TRUE(opened) << opened.reason();
    Form* view = ws_.rt().windows().back().get();
    host::ui::UIObject& note = *view->object("Note");
    Driver d;
    d.when("the table view", [&] { return qttest::windowTitled(":work:notes"); }, [&] {
        FormWindow* w = qttest::windowTitled(":work:notes");
        // Taken before any key or click, so no selection or caret can make the cells differ.
        const QImage img = w->image();
        const double f = w->scale().factor;
        // Cuts one row's cell out of the window image. The field's rectangle is that of row 1, so
        // row 3 lies two heights lower. Dividing by 15 turns form units into pixels: at factor 1,
        // a height of 300 is 20 pixels, and trimming 2 on each side to keep the cell's edges out
        // leaves 16.
        auto cell = [&](int row) {
            host::Rect r = note.pageRect();
            r.y += (row - 1) * r.h;
            return img.copy(QRect(int(r.x * f / 15) + 2, int(r.y * f / 15) + 2, int(r.w * f / 15) - 4, int(r.h * f / 15) - 4));
        };
        EXPECT_EQ(cell(2), cell(3)) << "a line break is drawn as the arrow";
        // Guards the comparison above: if a break were simply dropped, or the cells came out
        // blank, rows 2 and 4 would look alike.
        EXPECT_NE(cell(2), cell(4));
        qttest::key(w, Qt::Key_F9);
        qttest::click(w, "Note", 1);
        // Entering the field has selected its text, so this replaces "erste".
        qttest::type(w, "a");
        qttest::key(w, Qt::Key_Return, Qt::ControlModifier);
        qttest::type(w, "b");
        EXPECT_EQ("a\nb", view->displayText(note));
        QGuiApplication::clipboard()->setText("c\nd");
        // The caret stands after the b, so pasting joins the first pasted line to it: "b" and "c"
        // become "bc", and "d" gets a line of its own.
        qttest::key(w, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ("a\nbc\nd", view->displayText(note)) << "a memo takes every line of the clipboard";
        // Leaves the edited row before the window closes; the stored value is checked after the
        // run.
        qttest::key(w, Qt::Key_Down);
        w->close();
    });
    runUntilClosed(d);
    auto rows = ws_.records(":work:notes");
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ(host::Value("a\nbc\nd"), rows[0][0]);
}

}  // namespace
