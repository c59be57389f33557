// Forms in Qt windows, driven by real Qt input at the painted places of their
// objects: typing and Tab, buttons and check boxes, table rows with the
// mouse and the scroll bar, the drop-down list, a modal form, message boxes,
// popup menus, notices and the tracer, design mode and table views.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "host/ui/documents/design_session.h"
#include "host/qt/form_layout.h"
#include "host/qt/qt_desktop.h"
#include "tests/qt/sample_form.h"
#include "tests/support/result_check.h"

namespace {

using host::qt::FormWindow;
using host::ui::Form;
using qttest::Driver;
using qttest::sampleLog;

// Fixture around the sample form. The form's own handlers write what happened to sampleLog, so the
// tests send input to the window and then read the effect from the log or from the form.
class WindowTest : public qttest::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        qttest::addSample(ws_, 8);
    }
    // Runs one form with the queued steps, as a running form or in design mode. The form_ pointer
    // is cleared afterwards because it must not be used once the run is over; obj() depends on it
    // and so works only inside a step.
    void run(Driver& d, const char* form = qttest::kSampleForm, bool design = false) {
        runForm(d, form, design);
        form_ = nullptr;
    }

    FormWindow* sample() { return qttest::windowTitled("Sample"); }
    // Dereferences without a check, so the name must be one the form has.
    host::ui::UIObject& obj(const std::string& name) { return *form_->object(name); }
    // Gives an empty text for an empty log, where back() would be undefined. That makes it usable
    // in a step's condition before anything has been logged.
    std::string last() const { return sampleLog().empty() ? "" : sampleLog().back(); }
};

TEST_F(WindowTest, TypingTabButtonsAndCheckBoxes) {
    Driver d;
    // A QPointer turns null by itself when its window is deleted, which the last check of this
    // test needs. A plain pointer would be left dangling.
    QPointer<FormWindow> win;
    d.when("the window", [&] { return sample(); },
           [&] {
               win = sample();
               // The expected size comes from the page at the window's own scale, so the check
               // holds at whatever scale the test runs.
               QSize page = host::qt::imageSize(*form_, win->scale());
               EXPECT_EQ(win->size(), page) << "the window shows the whole page";
               qttest::click(win, "Entry");
               qttest::type(win, "Hi there");
               EXPECT_EQ(form_->displayText(obj("Entry")), "Hi there");
               qttest::key(win, Qt::Key_Backspace);
               EXPECT_EQ(form_->displayText(obj("Entry")), "Hi ther");
               // Qt can use Tab itself to move between widgets. Here it has to arrive at the form,
               // which moves the focus among its own objects.
               qttest::key(win, Qt::Key_Tab);
               EXPECT_EQ(form_->focus(), &obj("Choice")) << "Tab reaches the form";
               qttest::key(win, Qt::Key_Backtab, Qt::ShiftModifier);
               EXPECT_EQ(form_->focus(), &obj("Entry"));

               qttest::click(win, "GoLabel");
               EXPECT_EQ(sampleLog(), std::vector<std::string>{"go"}) << "a click on the caption pushes its button";
               qttest::key(win, Qt::Key_Space);
               // The click on the caption has also left the focus on the button, so Space adds a
               // second entry to the log.
               EXPECT_EQ(sampleLog().size(), 2u) << "Space pushes the focused button";

               qttest::click(win, "Agree");
               EXPECT_TRUE(host::isTrue(form_->value(obj("Agree"))));
               // The caption toggles the same box, so the two clicks switch it on and then off
               // again.
               qttest::click(win, "AgreeLabel");
               EXPECT_FALSE(host::isTrue(form_->value(obj("Agree"))));
           })
        .then("closing with the window manager", [&] { win->close(); });
    run(d);
    QApplication::processEvents();
    // processEvents does not carry out deletions requested with deleteLater, so these are
    // delivered explicitly. Without this line the window could still exist when it is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(win.isNull()) << "the host closed the form and the window went";
}

TEST_F(WindowTest, TableRowsWithTheMouseAndTheScrollBar) {
    Driver d;
    d.when("the window", [&] { return sample(); }, [&] {
        FormWindow* w = sample();
        host::ui::UIObject& grid = obj("Grid");
        // Rows count from 1, and the click moves both the current record and the focus.
        qttest::click(w, "Item", 3);
        EXPECT_EQ(form_->recNo(grid), 3);
        EXPECT_EQ(form_->focus(), &obj("Item"));
        qttest::doubleClick(w, "Item", 2);
        EXPECT_EQ(last(), "double Item 2");
        // A right click is reported with its row and also makes that row the current one, as the
        // check of recNo shows.
        qttest::click(w, "Item", 4, Qt::RightButton);
        EXPECT_EQ(last(), "right Item 4");
        EXPECT_EQ(form_->recNo(grid), 4);

        // Scrolling changes topRow, the first row shown, and leaves the current record alone. One
        // notch takes it from 1 to 4, where the rows end.
        qttest::wheel(w, "Grid", -1);
        EXPECT_EQ(grid.topRow, 4) << "a notch down, as far as the rows go";
        qttest::wheel(w, "Grid", 1);
        EXPECT_EQ(grid.topRow, 1);
        EXPECT_EQ(form_->recNo(grid), 4) << "scrolling leaves the current row";

        // The bar is painted by the form and is no widget of its own, so its parts are asked for
        // as rectangles and clicked through the form window.
        auto sb = host::qt::scrollBarOf(*form_, grid);
        ASSERT_TRUE(sb);
        // The rectangles are in form units; widgetPoint turns their middle into the window's
        // pixels.
        auto centre = [&](const host::Rect& r) { return w->widgetPoint(r.x + r.w / 2, r.y + r.h / 2); };
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centre(sb->down));
        EXPECT_EQ(grid.topRow, 2);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centre(sb->up));
        EXPECT_EQ(grid.topRow, 1);
        // A point just above the lower end of the track. With the top row at 1 the thumb is at the
        // upper end, so this point lies below it.
        QPoint below = w->widgetPoint(sb->track.x + 90, sb->track.y + sb->track.h - 30);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, below);
        EXPECT_EQ(grid.topRow, 4) << "a click on the track below the thumb pages down";

        // Dragging the thumb back to the top.
        sb = host::qt::scrollBarOf(*form_, grid);
        // The bar was asked for again just above because paging moved the thumb. The rectangle
        // fetched earlier would give a point where the thumb no longer is.
        QPoint thumb = centre(sb->thumb);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, thumb);
        // Built by hand so that the move carries the left button as held while naming no button as
        // newly pressed, which is how a drag looks. It goes 200 pixels up, and the thumb is
        // expected to stop at the top, so the exact distance does not matter.
        QMouseEvent move(QEvent::MouseMove, thumb - QPoint(0, 200), w->mapToGlobal(thumb - QPoint(0, 200)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        // Released at the place the move ended, so the release does not shift the thumb again.
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, thumb - QPoint(0, 200));
        EXPECT_EQ(grid.topRow, 1);
        w->close();
    });
    run(d);
}

TEST_F(WindowTest, TheDropDownListOpensAndPicks) {
    Driver d;
    // Shared by the steps below, which run one after another; the first one fills it.
    FormWindow* w = nullptr;
    d.when("the window", [&] { return sample(); },
           [&] {
               w = sample();
               qttest::click(w, "ChoiceList");
               // A failed ASSERT leaves only this step's lambda, which is still enough to keep the
               // lines below from using a null list.
               ASSERT_TRUE(w->dropDownList());
               EXPECT_TRUE(w->dropDownList()->isVisible());
               // Counting the entries makes sure the list has been filled and not merely opened.
               EXPECT_EQ(w->dropDownList()->count(), 3);
               EXPECT_EQ(form_->focus(), &obj("Choice"));
               EXPECT_TRUE(qttest::pickFromList(w, "Two"));
           })
        .when("the pick", [&] { return !w->dropDownList(); },
              [&] {
                  // Picking must change the text shown and also reach the form's handler, which
                  // logs the choice.
                  EXPECT_EQ(form_->displayText(obj("Choice")), "Two");
                  EXPECT_EQ(last(), "choice Two");
                  qttest::key(w, Qt::Key_Down, Qt::AltModifier);
                  ASSERT_TRUE(w->dropDownList()) << "Alt+Down opens the list";
                  // The list counts from 0, so 1 is the second of the three entries, "Two".
                  EXPECT_EQ(w->dropDownList()->currentRow(), 1) << "at the item shown";
                  qttest::key(w->dropDownList(), Qt::Key_Escape);
              })
        .when("the list closed", [&] { return !w->dropDownList(); },
              [&] {
                  EXPECT_EQ(form_->displayText(obj("Choice")), "Two");
                  // Still the single entry from the first pick: leaving the list with Escape
                  // reports no choice.
                  EXPECT_EQ(sampleLog().size(), 1u);
                  w->close();
              });
    run(d);
}

TEST_F(WindowTest, AFormWaitedForIsModal) {
    Driver d;
    d.when("the window", [&] { return sample(); }, [&] { qttest::click(sample(), "Modal"); })
        .when("the second form", [&] { return qttest::windowTitled("Second"); },
              [&] {
                  FormWindow* second = qttest::windowTitled("Second");
                  // Application modality is what blocks the first window while its code waits for
                  // this one.
                  EXPECT_EQ(second->windowModality(), Qt::ApplicationModal);
                  EXPECT_EQ(second->minimumSize(), second->maximumSize()) << "a dialog box has a fixed size";
                  // Clicks the blocked window on purpose. The log has to stay empty, and the same
                  // click is tried again once the second form is gone.
                  qttest::click(sample(), "Go");
                  EXPECT_TRUE(sampleLog().empty()) << "the other window takes no input";
                  qttest::click(second, "Done");
              })
        .when("the wait's end", [&] { return last() == "second gave 7"; },
              [&] {
                  // The waiting code has gone on with the result 7, so its form must already have
                  // left the screen.
                  EXPECT_FALSE(qttest::windowTitled("Second"));
                  // Shows that the block was lifted when the wait ended, and did not just outlast
                  // the test.
                  qttest::click(sample(), "Go");
                  EXPECT_EQ(last(), "go");
                  sample()->close();
              });
    run(d);
}

TEST_F(WindowTest, MessageBoxesAnswerJaOrNein) {
    Driver d;
    d.when("the window", [&] { return sample(); }, [&] { qttest::click(sample(), "Ask"); })
        .when("the question", [&] { return qttest::messageBoxTitled("Sample question"); },
              [&] {
                  auto* box = static_cast<QMessageBox*>(qttest::messageBoxTitled("Sample question"));
                  EXPECT_EQ(box->text(), "Really?");
                  QStringList buttons;
                  for (auto* b : box->buttons()) buttons << b->text();
                  // Sorted so that the order in which the box lists its buttons does not matter.
                  buttons.sort();
                  // The labels are the German ones, so Qt's own standard texts would fail here.
                  EXPECT_EQ(buttons, QStringList({"Ja", "Nein"}));
                  for (auto* b : box->buttons())
                      if (b->text() == "Ja") QTest::mouseClick(b, Qt::LeftButton);
              })
        .when("the answer", [&] { return last() == "answer ja"; }, [&] { qttest::click(sample(), "Ask"); })
        .when("the question again", [&] { return qttest::messageBoxTitled("Sample question"); },
              [&] { qttest::key(qttest::messageBoxTitled("Sample question"), Qt::Key_Escape); })
        .when("the other answer", [&] { return last() == "answer nein"; }, [&] {
            // The call does not return until the box is answered, so this action is still running
            // while the next step presses Return.
            desktop_->msgInfo("Info title", "Line one\nline two");  // answered by the next step
        });
    // Queued as a further step before run(d) starts, so it follows the chain above in order.
    d.when("the information box", [&] { return qttest::messageBoxTitled("Info title"); }, [&] {
        auto* box = static_cast<QMessageBox*>(qttest::messageBoxTitled("Info title"));
        EXPECT_EQ(box->text(), "Line one\nline two");
        // There is nothing to choose in an information box, so one button is enough and Return
        // presses it.
        EXPECT_EQ(box->buttons().size(), 1);
        qttest::key(box, Qt::Key_Return);
    });
    d.when("the box closed", [&] { return !qttest::messageBoxTitled("Info title"); }, [&] { sample()->close(); });
    run(d);
}

TEST_F(WindowTest, PopupMenusGiveTheChosenText) {
    // Gives null both when no popup is open and when the open one is not a menu, so the steps can
    // use it as a condition.
    auto menu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    Driver d;
    d.when("the window", [&] { return sample(); }, [&] { qttest::click(sample(), "Menu"); })
        .when("the menu", [&] { return menu(); },
              [&] {
                  QMenu* m = menu();
                  QStringList shown;
                  // Writes each entry's state into its text: a separator becomes "---", and a
                  // disabled entry gets a leading "-". The first expected text, a lone "-", is
                  // therefore a disabled entry with no words.
                  for (QAction* a : m->actions()) shown << (a->isSeparator() ? "---" : a->isEnabled() ? a->text() : "-" + a->text());
                  // Qt takes a single ampersand in a menu text as the mark of a shortcut letter,
                  // so it has to be doubled to be shown. The text given back to the form has the
                  // single one again.
                  EXPECT_EQ(shown, QStringList({"-", "---", "-Disabled", "Open", "Save && Close"}));
                  qttest::key(m, Qt::Key_Down);  // past the heading and the disabled item
                  qttest::key(m, Qt::Key_Return);
              })
        .when("the choice", [&] { return last() == "menu Open"; }, [&] { qttest::click(sample(), "Menu"); })
        .when("the menu again", [&] { return menu(); },
              [&] {
                  // The first Down lands on "Open", as in the step before, and the second on "Save
                  // && Close".
                  qttest::key(menu(), Qt::Key_Down);
                  qttest::key(menu(), Qt::Key_Down);
                  qttest::key(menu(), Qt::Key_Return);
              })
        .when("a text with an ampersand", [&] { return last() == "menu Save & Close"; },
              [&] { qttest::click(sample(), "Menu"); })
        .when("the menu once more", [&] { return menu(); }, [&] { qttest::key(menu(), Qt::Key_Escape); })
        .when("dismissed", [&] { return last() == "menu none"; },
              [&] {
                  // No step is queued to answer this menu, so if the call waited for a choice the
                  // test would hang here.
                  host::ui::PopupMenu empty;
                  EXPECT_FALSE(desktop_->popupMenu(empty)) << "an empty menu gives none at once";
                  sample()->close();
              });
    run(d);
}

TEST_F(WindowTest, NoticesStayTheBoxExplainsItselfAndTheLogKeepsEverything) {
    Driver d;
    // The window may not exist yet, so the pointer is tested before its visibility.
    auto notice = [&] { return desktop_->noticeWindow() && desktop_->noticeWindow()->isVisible(); };
    d.when("the window", [&] { return sample(); },
           [&] {
               // The tracer window is made only when it is needed; the later step finds it after
               // tracing was switched on and written to.
               EXPECT_FALSE(desktop_->tracer());
               ws_.rt().tracer().TracerOn();
               ws_.rt().tracer().TracerWrite("first line");
               ws_.rt().tracer().TracerWrite("second line");
               // Two notices are given before the box, so the checks can tell the window that
               // shows the latest from the details that keep both.
               desktop_->notice("open report x: not supported");
               desktop_->notice("open form y run: the table :db:t.db has no file");
               // The box keeps its words; the reasons noticed before it are its details.
               desktop_->msgInfo("Zorbel", "Could not open the file y");
           })
        .when("the box", [&] { return qttest::messageBoxTitled("Zorbel"); },
              [&] {
                  auto* box = static_cast<QMessageBox*>(qttest::messageBoxTitled("Zorbel"));
                  EXPECT_EQ(box->text(), "Could not open the file y");
                  // Both reasons appear, in the order they were given and one to a line.
                  EXPECT_EQ(box->detailedText(),
                            "open report x: not supported\nopen form y run: the table :db:t.db has no file");
                  qttest::key(box, Qt::Key_Return);
              })
        .when("the box closed", [&] { return !qttest::messageBoxTitled("Zorbel"); },
              [&] {
                  ASSERT_TRUE(desktop_->tracer());
                  EXPECT_TRUE(desktop_->tracer()->isVisible());
                  // One line break means exactly two lines, with none after the last.
                  EXPECT_EQ(desktop_->tracer()->toPlainText().count('\n'), 1);
                  // The latest notice replaced the first and stays until it is closed.
                  ASSERT_TRUE(notice());
                  EXPECT_EQ(desktop_->noticeWindow()->text(), "open form y run: the table :db:t.db has no file");
                  // Lets the event loop run for 300 milliseconds, so a notice that hid itself
                  // within that time would be caught.
                  QTest::qWait(300);
                  EXPECT_TRUE(notice());
                  // Ctrl+Shift+L in any form brings up the log: every line with its time.
                  QTest::keyClick(sample(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
              })
        .when("the log", [&] { return desktop_->messageLog().isVisible(); },
              [&] {
                  QStringList lines = desktop_->messageLog().text().split('\n');
                  // Trace lines, notices and the message make five entries in all. A wrong number
                  // stops the step here, before the loop indexes the list.
                  ASSERT_EQ(lines.size(), 5) << desktop_->messageLog().text().toStdString();
                  const char* rest[] = {"trace first line", "trace second line", "notice open report x: not supported",
                                        "notice open form y run: the table :db:t.db has no file",
                                        "message Zorbel: Could not open the file y"};
                  for (int i = 0; i < 5; ++i) {
                      // The time varies, so only its form is checked. "12:34:56 " is 9 characters
                      // long, which is why the comparison with the expected text begins at
                      // position 9.
                      EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d ").match(lines[i]).hasMatch()) << i;
                      EXPECT_EQ(lines[i].mid(9), rest[i]);
                  }
                  // Closed by hand, as the notice does not go by itself; the next step waits until
                  // it is gone.
                  desktop_->noticeWindow()->close();
              })
        .when("the notice closed", [&] { return !notice(); }, [&] { sample()->close(); });
    run(d);
}

TEST_F(WindowTest, DesignModeSelectsTheClickedObject) {
    Driver d;
    d.when("the design window", [&] { return qttest::windowTitled("Sample [Design]"); }, [&] {
        FormWindow* w = qttest::windowTitled("Sample [Design]");
        // The width is compared in pixels, so the 5000 form units are converted at the window's
        // scale first.
        EXPECT_GT(w->width(), w->scale().px(5000)) << "room for the properties panel";
        qttest::click(w, "RedBox");
        EXPECT_EQ(host::ui::designOf(*form_)->selected(), &obj("RedBox"));
        // In a running form a click on this caption toggles its check box. In design mode it must
        // select the caption itself.
        qttest::click(w, "AgreeLabel");
        EXPECT_EQ(host::ui::designOf(*form_)->selected(), &obj("AgreeLabel"));
        qttest::type(w, "x");
        EXPECT_EQ(form_->displayText(obj("Entry")), "") << "nothing is typed in design mode";
        // The design window is closed by a key, Alt+F4, which ends the run.
        qttest::key(w, Qt::Key_F4, Qt::AltModifier);
    });
    run(d, qttest::kSampleForm, true);
}

TEST_F(WindowTest, TableViewsAreFormsInWindowsToo) {
    ASSERT_TRUE(ok(ws_.rt().openTableView(":work:items")));
    // The view just opened is the last window in the list. The runtime owns it, so the pointer is
    // used only until the step closes the window.
    Form* view = ws_.rt().windows().back().get();
    Driver d;
    d.when("the table view", [&] { return qttest::windowTitled(":work:items"); }, [&] {
        FormWindow* w = qttest::windowTitled(":work:items");
        QImage img = w->image();
        host::ui::UIObject* field = view->object("Item");
        ASSERT_TRUE(field);
        // The field's rectangle is that of the first row, so moving it down by its own height
        // gives the cell of the second record.
        host::Rect row2 = field->pageRect();
        row2.y += row2.h;
        EXPECT_TRUE(qttest::inkIn(img, row2, QColor(255, 255, 255), w->scale().factor)) << "the second record";
        qttest::click(w, "Item", 2);
        EXPECT_EQ(view->recNo(*field), 2);
        w->close();
    });
    // No sample form is opened here, so the fixture's run() does not fit and the test starts the
    // driver and the loop itself. The driver comes first because runUntil returns only when the
    // last window has closed.
    d.start([this] { qttest::abandon(ws_.rt()); });
    desktop_->runUntil([&] { return ws_.rt().windows().empty(); });
    // The loop also ends when the windows are closed for another reason, so this makes sure that
    // the step was really carried out.
    EXPECT_TRUE(d.finished()) << d.failure();
}

}  // namespace
