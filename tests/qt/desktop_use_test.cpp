// A newcomer's desktop: a form window smaller than its page shows scroll
// bars and scrolls to the focused object, the main window keeps its layout,
// a table view's columns grow with its window; the keyboard's context menu
// shows at the current row; a box that reports a failure has its reason in
// its details.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMessageBox>

#include "app/qt_start.h"
#include "host/qt/form_layout.h"
#include "tests/qt/qt_support.h"
#include "tests/support/result_check.h"

namespace {

using host::qt::FormWindow;
using qttest::Driver;

// The fixture behind these tests: each test runs the whole desktop program on a workspace of its
// own and queues its input as steps on a Driver, which are carried out while the program's event
// loop runs.
class DesktopUseTest : public ::testing::Test {
protected:
    // Starts the driver first and then the program, since runQtDesktop returns only when the
    // program ends and so leaves no later moment to start the steps. All steps must therefore be
    // queued before this call, and the last one has to end the program.
    int run(Driver& d) {
        d.start([this] { qttest::abandon(ws_.rt()); });
        int code = app::runQtDesktop(ws_.rt(), ws_.startupScript(), 0, nullptr);
        // A program that ended early would leave steps undone, and their checks would be skipped
        // silently. This turns that case into a failure that carries the driver's reason.
        EXPECT_TRUE(d.finished()) << d.failure();
        return code;
    }
    // Looks the window up by title on each call instead of keeping a pointer. The result is null
    // while there is no such window, which is what lets a step use it as its condition.
    static FormWindow* main() { return qttest::windowTitled("Zorbel"); }

    qttest::Workspace ws_{true};
};

// Whether the middle of an object lies inside the window's view (not under a bar).
bool inView(FormWindow* w, const std::string& object) {
    // The name must exist in the form, since the object is dereferenced unchecked.
    QPoint c = w->centreOf(*w->form()->object(object));
    // A bar takes room from the view only while it is visible. With both bars 15 pixels thick, a
    // window of 150 by 120 leaves a view of 135 by 105, so a point at x = 140 counts as hidden.
    QRect view(0, 0, w->width() - (w->verticalBar()->isVisible() ? w->verticalBar()->width() : 0),
               w->height() - (w->horizontalBar()->isVisible() ? w->horizontalBar()->height() : 0));
    return view.contains(c);
}

TEST_F(DesktopUseTest, ASmallWindowScrollsToTheFocusAndKeepsItsLayout) {
    Driver d;
    // Declared outside the steps because one step fills it and a later one compares with it. The
    // lambdas hold it by reference, so it has to outlive run(d).
    host::Rect exitPlace;
    d.when("the main window", [] { return main(); },
           [&] {
               // Taken before the resize, as the reference for the check that the layout stays.
               exitPlace = main()->form()->object("ExitButton")->rect;
               EXPECT_FALSE(main()->horizontalBar()->isVisible());
               EXPECT_FALSE(main()->verticalBar()->isVisible());
               main()->resize(150, 120);
           })
        .when("made small", [] { return main()->width() == 150; },
              [&] {
                  EXPECT_TRUE(main()->horizontalBar()->isVisible());
                  EXPECT_TRUE(main()->verticalBar()->isVisible());
                  // The button has to be out of view first, or finding it in view after the focus
                  // moves would prove nothing about scrolling.
                  EXPECT_FALSE(inView(main(), "ExitButton"));
                  // Shift+Tab from the list: the chooser, then Exit, which comes into view.
                  qttest::key(main(), Qt::Key_Backtab, Qt::ShiftModifier);
                  qttest::key(main(), Qt::Key_Backtab, Qt::ShiftModifier);
              })
        .when("Exit focused", [] { return main()->form()->focus() == main()->form()->object("ExitButton"); },
              [&] {
                  EXPECT_TRUE(inView(main(), "ExitButton"));
                  // A bar value above 0 shows that the view itself moved down, and not that the
                  // button was laid out somewhere else.
                  EXPECT_GT(main()->verticalBar()->value(), 0);
                  host::Rect now = main()->form()->object("ExitButton")->rect;
                  EXPECT_TRUE(now.x == exitPlace.x && now.y == exitPlace.y && now.w == exitPlace.w &&
                              now.h == exitPlace.h)
                      << "the layout stays";
                  // A click where the scrolled button is painted presses it.
                  qttest::click(main(), "ExitButton");
              });
    // The click on Exit in the last step is what ends the program, with exit code 0.
    EXPECT_EQ(run(d), 0);
}

TEST_F(DesktopUseTest, ATableViewsColumnsGrowWithItsWindow) {
    Driver d;
    auto view = [] { return qttest::windowTitled(":db:customers.db"); };
    // Reads the widths afresh on each call, in the form's own units and not in pixels, so lists
    // taken before and after a resize can be compared directly.
    auto columns = [&] {
        std::vector<int> widths;
        for (const char* f : {"Id", "Name", "City", "Since"}) widths.push_back(view()->form()->object("Row." + std::string(f))->rect.w);
        return widths;
    };
    std::vector<int> natural;
    d.when("the main window", [] { return main(); },
           [&] { EXPECT_TRUE(host::ok(ws_.rt().openTableView(":db:customers.db"))); })
        .when("the table view", view,
              [&] {
                  // Measured at the window's opening size. Both later steps compare with this
                  // list, so it must be filled before the first resize.
                  natural = columns();
                  view()->resize(300, 150);
              })
        .when("made small", [&] { return view()->width() == 300; },
              [&] {
                  // A window that is too narrow leaves the widths exactly as they were and gets a
                  // horizontal bar instead.
                  EXPECT_EQ(columns(), natural) << "no column is squeezed";
                  EXPECT_TRUE(view()->horizontalBar()->isVisible());
                  view()->resize(1400, 700);
              })
        .when("made large", [&] { return view()->width() == 1400; },
              [&] {
                  EXPECT_FALSE(view()->horizontalBar()->isVisible());
                  EXPECT_FALSE(view()->verticalBar()->isVisible());
                  auto grown = columns();
                  // Each column must be strictly wider than at the start, so handing all the new
                  // room to a single column would fail.
                  for (size_t i = 0; i < grown.size(); ++i) EXPECT_GT(grown[i], natural[i]) << i;
                  // The grid fills the window's width, and more rows show.
                  host::ui::UIObject* grid = view()->form()->object("Grid");
                  // The grid's right edge is converted from form units to pixels before it is
                  // compared with the window's width. The tolerance of 8 accepts an edge from 1392
                  // to 1408.
                  EXPECT_NEAR(view()->scale().px(grid->rect.x + grid->rect.w), 1400, 8);
                  EXPECT_GT(view()->form()->rowsShown(*grid), 12);
                  // Only the table view closes here. The main window goes on, so the next step
                  // still has to click Exit to end the program.
                  view()->close();
              })
        .when("the view closed", [&] { return !view(); }, [&] { qttest::click(main(), "ExitButton"); });
    EXPECT_EQ(run(d), 0);
}

TEST_F(DesktopUseTest, ShiftF10ShowsTheRowsMenuAtTheRow) {
    Driver d;
    auto menu = []() -> QMenu* {
        // The menu is a top-level widget of its own and not a child of the form window, so it is
        // searched for among all of them. Hidden menus are passed over, which makes a null result
        // mean that no menu is showing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
        return nullptr;
    };
    d.when("the main window", [] { return main(); },
           [&] {
               // Moving to the last row first makes the position check meaningful: a menu placed
               // at the first row would now be in the wrong place.
               qttest::key(main(), Qt::Key_End);
               qttest::key(main(), Qt::Key_F10, Qt::ShiftModifier);
           })
        .when("the menu", [&] { return menu() != nullptr; },
              [&] {
                  host::ui::Binding* b = main()->form()->binding(*main()->form()->object("FSelect"));
                  long row = b->currentRow();
                  // Rows count from 1, so the last row's number equals the row count.
                  EXPECT_EQ(row, b->rowCount()) << "End went to the last file";
                  // The menu's position is in screen coordinates, so the middle of the row's cell
                  // has to be mapped from the window to the screen.
                  QPoint at = main()->mapToGlobal(main()->centreOf(*main()->form()->object("FSelect.Name"), row));
                  // The horizontal and vertical distances are added: 1 and 1 pass, 2 and 1 do not.
                  EXPECT_LE((menu()->pos() - at).manhattanLength(), 2);
                  menu()->close();
              })
        .when("the menu closed", [&] { return menu() == nullptr; }, [&] { qttest::click(main(), "ExitButton"); });
    EXPECT_EQ(run(d), 0);
}

TEST_F(DesktopUseTest, TheBoxOfAFailureHasItsReasonInItsDetails) {
    // The form file itself can be read; what fails is the table its data model names. The failure
    // therefore has a reason beyond the box's short text.
    ws_.writeFile("form/alpha01.fsl", R"({"kind": "form", "name": "Alpha", "title": "Alpha",
        "dataModel": [{"table": ":db:nothing.db"}], "page": {"w": 3000, "h": 2000}})");
    Driver d;
    d.when("the main window", [] { return main(); }, [&] { qttest::click(main(), "InputButton"); })
        .when("the input dialog", [] { return qttest::windowTitled("Zorbel Input"); },
              [&] {
                  qttest::type(qttest::windowTitled("Zorbel Input"), "alpha01.fsl");
                  qttest::key(qttest::windowTitled("Zorbel Input"), Qt::Key_Return);
              })
        .when("the box", [] { return qttest::messageBoxTitled("Zorbel"); },
              [&] {
                  // The cast is unchecked and relies on the step's condition having found a
                  // message box with this title.
                  auto* box = static_cast<QMessageBox*>(qttest::messageBoxTitled("Zorbel"));
                  EXPECT_EQ(box->text(), "Could not open the file alpha01.fsl");
                  // Only a part of the details is compared, so other reasons listed beside this
                  // one do not matter.
                  EXPECT_TRUE(box->detailedText().contains("the table :db:nothing.db of the data model cannot be opened"))
                      << box->detailedText().toStdString();
                  qttest::key(box, Qt::Key_Return);
              })
        .when("the box closed", [] { return !qttest::messageBoxTitled("Zorbel"); },
              [&] { qttest::click(main(), "ExitButton"); });
    EXPECT_EQ(run(d), 0);
}

}  // namespace
