// The launcher on the real Qt desktop: the start-up script plays on a demo
// workspace and real Qt input goes to the painted places of the windows'
// objects.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "app/chooser_entries.h"
#include "app/qt_start.h"
#include "host/qt/form_layout.h"
#include "tests/qt/qt_support.h"

namespace {

using host::qt::FormWindow;
using qttest::Driver;

// Background colours the samples and ink checks compare against; inkIn needs a channel sum above
// 90, and white on this grey gives 3 * 63 = 189, so light edges count as ink as well as text.
const QColor kGrey(192, 192, 192), kWhite(255, 255, 255), kBlack(0, 0, 0);

// Each test gets a fresh demo workspace and a Driver with its steps queued up front. The steps run
// from timers while runQtDesktop has the thread, so anything a test wants to see of a living
// window has to be checked inside a step; after run() only recorded values, the runtime and the
// tables on disk are left to look at.
class LauncherQtTest : public ::testing::Test {
protected:
    // Plays the start-up script with the driver's steps; the program's exit code.
    int run(Driver& d) {
        // The driver is started before the call that blocks: its timers fire inside the event loop
        // of runQtDesktop. If a step times out, abandon closes what is open so that the loop can
        // end, and the expectation below names the step that was waited for.
        d.start([this] { qttest::abandon(ws_.rt()); });
        int code = app::runQtDesktop(ws_.rt(), ws_.startupScript(), 0, nullptr);
        EXPECT_TRUE(d.finished()) << d.failure();
        return code;
    }

    // Null while no visible window has this title, which is why steps use it as a condition in
    // both directions. Fetch it anew in each step rather than keeping the pointer, since a click
    // may close the window.
    static FormWindow* main() { return qttest::windowTitled("Zorbel"); }
    // Neither the window nor the object is checked here, so call it only with a window that is
    // open and a name its form has.
    static host::ui::UIObject& obj(FormWindow* w, const std::string& name) { return *w->form()->object(name); }

    // Reads the first column of the file list through its binding, with rows counted from 1. A
    // closed main window gives an empty list, and a failed read gives its reason as the single
    // entry, so that a comparison fails with the reason in its message.
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        FormWindow* w = main();
        if (!w) return names;
        host::ui::Binding* b = w->form()->binding(obj(w, "FSelect"));
        auto rows = b->rows(1, b->rowCount());
        if (!rows) return {rows.reason()};
        for (auto& r : *rows) names.push_back(host::plainText(r[0]));
        return names;
    }

    bool anyMessageBox() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
        return false;
    }

    // With true the workspace is the program's own demo, which holds the tables and forms the
    // tests name; its folder is removed when the fixture goes.
    qttest::Workspace ws_{true};
};

TEST_F(LauncherQtTest, TheMainWindowIsPaintedAsItsFormSays) {
    Driver d;
    d.when("the main window", [] { return main(); }, [&] {
        FormWindow* w = main();
        const host::qt::Scale& s = w->scale();
        // Sample points are given in twips and turned into pixels by the window's own scale, so
        // the checks hold for whatever factor the window was opened with.
        QImage img = w->image();
        EXPECT_EQ(img.size(), QSize(s.px(3911), s.px(3514)));
        auto at = [&](int x, int y) { return img.pixelColor(x, y); };
        EXPECT_EQ(at(s.px(2000), s.px(150)), kGrey) << "the page";
        EXPECT_EQ(at(s.px(113), s.px(500)), kWhite) << "the chooser's raised frame, light at the left";
        // 631 is the twip position where the frame ends; one pixel less is the last row that still
        // belongs to it.
        EXPECT_EQ(at(s.px(1000), s.px(631) - 1), kBlack) << "and black at the foot";
        EXPECT_EQ(at(s.px(1700), s.px(485)), kGrey) << "the chooser's fill";
        EXPECT_EQ(at(s.px(2721), s.px(500)), kWhite) << "the Open button's light edge";
        // Unlike at(), inkIn converts by itself: the rectangle is x, y, width, height in twips,
        // and the factor is passed along.
        EXPECT_TRUE(qttest::inkIn(img, {113, 56, 435, 240}, kGrey, s.factor)) << "the caption Path";
        // Starting 300 twips in from the button's left edge at 2721 keeps that light edge out of
        // the rectangle, where it would count as ink.
        EXPECT_TRUE(qttest::inkIn(img, {2721 + 300, 2210 + 80, 420, 180}, kGrey, s.factor)) << "About";
        EXPECT_FALSE(qttest::inkIn(img, {113, 1700, 2000, 400}, kGrey, s.factor)) << "the empty rows";
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint)) << "an ordinary window";
        // The last step has to end the program. Otherwise the driver would wait out its timeout
        // and report that the program did not end.
        qttest::key(w, Qt::Key_F4, Qt::AltModifier);
    });
    EXPECT_EQ(run(d), 0);
}

// The first paint is the whole window: the chooser holds its first entry and
// the file list that entry's files; no paint comes before, half-made.
TEST_F(LauncherQtTest, TheFirstPaintShowsTheChoosersFirstEntryWithItsFiles) {
    // As a filter on the application it sees each event before the receiver does, so what it
    // records is the state the first paint is about to show, not what a later step would find.
    struct FirstPaint : QObject {
        std::function<std::vector<std::string>()> list;
        bool seen = false;
        std::string entry;
        std::vector<std::string> names;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = dynamic_cast<FormWindow*>(o);
            if (!seen && e->type() == QEvent::Paint && w && w->windowTitle() == "Zorbel") {
                // Set before the values are read, so that an event arriving during the reading
                // cannot start a second recording.
                seen = true;
                entry = host::plainText(w->form()->value(*w->form()->object("NameField")));
                names = list();
            }
            // False passes the event on; true would swallow it and the window would stay
            // unpainted.
            return false;
        }
    } first;
    first.list = [this] { return listed(); };
    // The workspace member has already created the application, so qApp is valid here. The filter
    // must be in place before run(), or the first paint would be missed.
    qApp->installEventFilter(&first);
    Driver d;
    // Waits for the paint itself, since a window can be visible before it has been painted.
    d.when("the main window painted", [&] { return first.seen; }, [&] { qttest::click(main(), "ExitButton"); });
    EXPECT_EQ(run(d), 0);
    qApp->removeEventFilter(&first);
    EXPECT_EQ(first.entry, "Form (:Form:)");
    EXPECT_EQ(first.names, (std::vector<std::string>{"customers.fsl", "orders.fsl"}));
}

// Checks that documents outlive the launcher. Rows count from 1, so the double-click on row 2 of
// customers.db, orders.db, preise.dbf opens orders.db. Exit then closes only the main window, and
// the program ends when the view is closed too.
TEST_F(LauncherQtTest, PickingAnEntryListsItsFilesAndADoubleClickOpensATableView) {
    Driver d;
    d.when("the main window", [] { return main(); },
           [&] {
               EXPECT_EQ(listed(), (std::vector<std::string>{"customers.fsl", "orders.fsl"}));
               qttest::click(main(), "List");
               // pickFromList returns false unless the list is already on screen, so this also
               // proves that the click above opened it at once.
               EXPECT_TRUE(qttest::pickFromList(main(), "Table (:db:)"));
           })
        .when("the tables listed", [&] { return listed() == std::vector<std::string>{"customers.db", "orders.db", "preise.dbf"}; },
              [&] { qttest::doubleClick(main(), "FSelect.Name", 2); })
        .when("the table view", [] { return qttest::windowTitled(":db:orders.db"); },
              [&] {
                  FormWindow* view = qttest::windowTitled(":db:orders.db");
                  EXPECT_FALSE(ws_.rt().isModal(*view->form())) << "documents are not waited for";
                  qttest::click(main(), "ExitButton");
              })
        .when("the main window closed", [] { return !main(); },
              [&] {
                  FormWindow* view = qttest::windowTitled(":db:orders.db");
                  // A failed ASSERT leaves only this lambda, not the test. The driver has counted
                  // the step already, and if the program still runs, its timeout ends it.
                  ASSERT_TRUE(view) << "the table view lives on";
                  view->close();
              });
    EXPECT_EQ(run(d), 0);
    EXPECT_TRUE(ws_.rt().windows().empty());
}

// Takes the dialog both ways out: Return looks the typed name up and remembers it, F4 drops it
// without a search. The wait for the closed table view in between makes sure the second round
// starts with the main window alone.
TEST_F(LauncherQtTest, EnterNameTakesTypedTextAndF4Cancels) {
    Driver d;
    d.when("the main window", [] { return main(); }, [&] { qttest::click(main(), "InputButton"); })
        .when("the input dialog", [] { return qttest::windowTitled("Zorbel Input"); },
              [&] {
                  FormWindow* dlg = qttest::windowTitled("Zorbel Input");
                  EXPECT_TRUE(ws_.rt().isModal(*dlg->form()));
                  qttest::type(dlg, "orders.db");
                  qttest::key(dlg, Qt::Key_Return);
              })
        .when("the file found along the search path", [] { return qttest::windowTitled(":db:orders.db"); },
              [&] {
                  EXPECT_FALSE(qttest::windowTitled("Zorbel Input"));
                  qttest::windowTitled(":db:orders.db")->close();
              })
        .when("the table view closed", [] { return !qttest::windowTitled(":db:orders.db"); },
              [&] { qttest::click(main(), "InputButton"); })
        .when("the input dialog again", [] { return qttest::windowTitled("Zorbel Input"); },
              [&] {
                  FormWindow* dlg = qttest::windowTitled("Zorbel Input");
                  qttest::type(dlg, "nothing-here");
                  qttest::key(dlg, Qt::Key_F4);
              })
        .when("the dialog cancelled", [] { return !qttest::windowTitled("Zorbel Input"); },
              [&] {
                  EXPECT_FALSE(anyMessageBox()) << "a cancelled name is not looked for";
                  // Only the main window is left, so the cancelled name opened nothing.
                  EXPECT_EQ(ws_.rt().windows().size(), 1u);
                  qttest::click(main(), "ExitButton");
              });
    EXPECT_EQ(run(d), 0);
    bool kept = false;
    // Read after the run, from the table on disk. The history holds the name as it was typed,
    // without the :db: under which the file was found; the position of the row does not matter.
    for (auto& r : ws_.records(":util:zorl\\fhistory")) kept = kept || host::plainText(r[0]) == "orders.db";
    EXPECT_TRUE(kept) << "the confirmed name is in the history";
}

TEST_F(LauncherQtTest, TheOptionsDialogsNewRowLandsInFconfig) {
    Driver d;
    d.when("the main window", [] { return main(); }, [&] { qttest::click(main(), "OptionButton"); })
        .when("the options dialog", [] { return qttest::windowTitled("Zorbel Options"); }, [&] {
            FormWindow* dlg = qttest::windowTitled("Zorbel Options");
            // Rows count from 1. With five starter entries, for example, the loop below presses
            // Down for i = 3, 4 and 5, which leads from row 3 to row 6, the first one after the
            // last entry.
            qttest::click(dlg, "Value", 3);
            // From the third entry down past the last, to the new row after it.
            for (size_t i = 3; i <= app::starterEntries().size(); ++i) qttest::key(dlg, Qt::Key_Down);
            qttest::type(dlg, "Work (:work:)");
            qttest::click(dlg, "OKLabel");
        });
    d.when("the dialog closed", [] { return !qttest::windowTitled("Zorbel Options"); }, [&] {
        host::ui::UIObject* list = main()->form()->object("NameField.List");
        ASSERT_TRUE(list);
        // The running main window must have taken over the change; the table on disk is checked
        // separately after the run.
        EXPECT_NE(std::find(list->items.begin(), list->items.end(), "Work (:work:)"), list->items.end())
            << "the chooser offers the new entry";
        qttest::click(main(), "ExitButton");
    });
    EXPECT_EQ(run(d), 0);
    bool stored = false;
    // Both fields have to match in the same record. The test types only the entry's text, so the P
    // beside it must come from the program.
    for (auto& r : ws_.records(":util:zorl\\fconfig"))
        stored = stored || (host::plainText(r[0]) == "P" && host::plainText(r[1]) == "Work (:work:)");
    EXPECT_TRUE(stored);
}

TEST_F(LauncherQtTest, TheAboutDialogHasNoTitleBarAndF4ClosesIt) {
    Driver d;
    d.when("the main window", [] { return main(); }, [&] { qttest::click(main(), "AboutButton"); })
        .when("the about dialog", [] { return qttest::windowTitled("About Zorbel"); },
              [&] {
                  FormWindow* dlg = qttest::windowTitled("About Zorbel");
                  EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::FramelessWindowHint));
                  // The steps go on while the dialog waits in the button's own action, so the
                  // press is not over yet and the main form still reports the button as pressed.
                  EXPECT_EQ(main()->form()->input().pressed(), main()->form()->object("AboutButton"))
                      << "the button is painted pressed while its dialog is up";
                  QImage img = dlg->image();
                  EXPECT_TRUE(qttest::inkIn(img, {900, 500, 1600, 300}, kGrey, dlg->scale().factor)) << "*Zorbel";
                  qttest::click(main(), "ExitButton");  // ignored: the dialog is modal
                  qttest::key(dlg, Qt::Key_F4);
              })
        .when("the dialog closed", [] { return !qttest::windowTitled("About Zorbel"); },
              [&] {
                  // The proof for the ignored click comes one step later: had Exit been taken, the
                  // main window would be gone by now.
                  ASSERT_TRUE(main()) << "Exit was not taken while the dialog waited";
                  qttest::key(main(), Qt::Key_F4, Qt::AltModifier);
              });
    EXPECT_EQ(run(d), 0);
}

}  // namespace
