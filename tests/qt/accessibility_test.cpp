// Form windows, report previews and design windows as a screen reader reads
// them through Qt's accessibility interfaces (offscreen; the AT-SPI side runs
// under Xvfb in tests/xvfb): roles and names, a list frame's items read
// without moving the current row, rows scrolled away, a row selected through
// its action as a click, texts of a report page in reading order, the
// properties panel, and a closed window's nodes gone.
#include <gtest/gtest.h>

#include <QAccessible>

#include "host/qt/report_window.h"
#include "tests/qt/sample_form.h"
#include "tests/support/result_check.h"

namespace {

using host::qt::FormWindow;
using qttest::Driver;

// Looks through the direct children only and gives the first match, so with NoRole two objects
// sharing a name are told apart by their order alone. A null parent gives nullptr, which lets the
// result of a failed lookup be passed straight in.
QAccessibleInterface* childNamed(QAccessibleInterface* parent, const QString& name,
                                 QAccessible::Role role = QAccessible::NoRole) {
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (QAccessibleInterface* c = parent->child(i);
            c && c->text(QAccessible::Name) == name && (role == QAccessible::NoRole || c->role() == role))
            return c;
    return nullptr;
}

// Qt keeps the interface in its own cache and deletes it with the widget, so callers must neither
// delete it nor keep it past the window's closing.
QAccessibleInterface* ofWindow(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

class AccessibilityTest : public qttest::DesktopTest {
protected:
    // The base set-up comes first because the sample is added to its workspace. The 8 is the
    // number of rows that the Grid checks below count on, "Item 1" to "Item 8".
    void SetUp() override {
        DesktopTest::SetUp();
        qttest::addSample(ws_, 8);
    }
};

TEST_F(AccessibilityTest, ObjectsReadByRoleNameAndStateAndRowsStayPut) {
    // The gaps decide which label names which field. NameLabel ends at 1000 and its field starts
    // at 1100 on the same row; CityLabel ends at 940 and its field starts at 1000, slightly
    // indented. FarText shares Lonely's row but ends at 700, 3300 before the field at 4000, so
    // being on one row is not enough.
    ws_.writeFile("form/labels.fsl", R"({
      "kind": "form", "name": "Labels", "title": "Labels",
      "page": {"name": "Page", "w": 6000, "h": 3000, "objects": [
        {"name": "NameLabel", "kind": "text", "x": 100, "y": 100, "w": 900, "h": 240, "text": "Name:"},
        {"name": "NameEntry", "kind": "field", "x": 1100, "y": 100, "w": 1800, "h": 300},
        {"name": "CityLabel", "kind": "text", "x": 100, "y": 700, "w": 900, "h": 240, "text": "City"},
        {"name": "CityEntry", "kind": "field", "x": 150, "y": 1000, "w": 1800, "h": 300},
        {"name": "FarText", "kind": "text", "x": 100, "y": 2000, "w": 600, "h": 240, "text": "Far"},
        {"name": "Lonely", "kind": "field", "x": 4000, "y": 2000, "w": 1800, "h": 300}
      ]}})");
    Driver d;
    d.when("the window", [] { return qttest::windowTitled("Labels"); }, [&] {
        QAccessibleInterface* w = ofWindow(qttest::windowTitled("Labels"));
        ASSERT_TRUE(w);
        struct Case { const char* named; const char* why; };
        // The lookup asks for the EditableText role as well, so that a label whose own text is
        // "City" cannot be taken for the field it names.
        for (const Case& c : {Case{"Name", "a label left of it, its colon left out"},
                              Case{"City", "a label just above it"},
                              Case{"Lonely", "no label near it: its object name"}}) {
            EXPECT_TRUE(childNamed(w, c.named, QAccessible::EditableText)) << c.why;
        }
        qttest::windowTitled("Labels")->close();
    });
    runForm(d, ":form:labels");

    Driver s;
    s.when("the window", [this] { return qttest::windowTitled("Sample"); }, [&] {
        FormWindow* win = qttest::windowTitled("Sample");
        QAccessibleInterface* w = ofWindow(win);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->text(QAccessible::Name), "Sample");
        struct Case { const char* name; QAccessible::Role role; };
        for (const Case& c : {Case{"Sample", QAccessible::StaticText}, Case{"RedBox", QAccessible::Grouping},
                              Case{"HLine", QAccessible::Graphic}, Case{"Choice", QAccessible::ComboBox},
                              Case{"I agree", QAccessible::CheckBox}, Case{"Grid", QAccessible::List},
                              Case{"Go", QAccessible::Button}, Case{"Ask", QAccessible::Button}}) {
            // Looked up without a role, so a wrong role fails in the comparison below, showing
            // both roles, rather than as an object not found.
            QAccessibleInterface* o = childNamed(w, c.name);
            ASSERT_TRUE(o) << c.name;
            EXPECT_EQ(o->role(), c.role) << c.name;
        }
        EXPECT_FALSE(childNamed(w, "GoLabel")) << "a caption is its button's name, not an object of its own";
        QAccessibleInterface* go = childNamed(w, "Go");
        EXPECT_TRUE(go->state().focusable);
        ASSERT_TRUE(go->actionInterface());
        EXPECT_EQ(go->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        // An accessible rect is in screen coordinates, so the window's own rectangle is mapped to
        // the screen before the two are compared.
        EXPECT_TRUE(go->rect().intersects(QRect(win->mapToGlobal(QPoint(0, 0)), win->size())));

        QAccessibleInterface* grid = childNamed(w, "Grid");
        // The binding shows the form's side of the list, independent of the accessibility nodes.
        // Its rows count from 1 and the children from 0, so child(6) is row 7.
        host::ui::Binding* b = form_->binding(*form_->object("Grid"));
        ASSERT_EQ(grid->childCount(), 8);
        // Every item is read, the hidden ones too: with i = 5 the item is "Item 6" and must say it
        // is offscreen. Only the first is selected, matching current row 1, which is checked again
        // after the loop.
        for (int i = 0; i < 8; ++i) {
            QAccessibleInterface* item = grid->child(i);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->text(QAccessible::Name), QString("Item %1").arg(i + 1));
            EXPECT_EQ(item->state().offscreen, i >= 5) << "5 rows show; the others are scrolled away";
            EXPECT_EQ(item->state().selected, i == 0);
            EXPECT_EQ(grid->indexOfChild(item), i);
            EXPECT_EQ(item->parent(), grid);
        }
        EXPECT_EQ(b->currentRow(), 1) << "reading the rows never moves the current row";
        // Item 7 is out of view at this point and must offer its text all the same.
        EXPECT_FALSE(grid->child(6)->textInterface() == nullptr);

        QAccessibleInterface* agree = childNamed(w, "I agree");
        EXPECT_FALSE(agree->state().checked);
        qttest::click(win, "Agree");
        EXPECT_TRUE(agree->state().checked);
        // A row scrolled away, pressed: it comes into view and becomes current, as a click makes it.
        grid->child(6)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    });
    // Declared outside the step because it is checked after the window has gone. An id can still
    // be looked up then, while a kept interface pointer would dangle.
    QAccessible::Id itemId = 0;
    // The row change is the condition of a step of its own, so the press need not have taken
    // effect by the time doAction returns.
    s.when("the seventh row current", [this] { return form_->binding(*form_->object("Grid"))->currentRow() == 7; },
           [&] {
               QAccessibleInterface* grid = childNamed(ofWindow(qttest::windowTitled("Sample")), "Grid");
               QAccessibleInterface* item = grid->child(6);
               EXPECT_FALSE(item->state().offscreen);
               EXPECT_TRUE(item->state().selected);
               EXPECT_TRUE(item->state().focused) << "the click put the focus into the row";
               itemId = QAccessible::uniqueId(item);
               qttest::windowTitled("Sample")->close();
           });
    runForm(s, qttest::kSampleForm);
    // Without this check a step that never ran would leave the id at 0, and the lookup below would
    // find nothing and pass for the wrong reason.
    EXPECT_NE(itemId, 0u);
    EXPECT_EQ(QAccessible::accessibleInterface(itemId), nullptr) << "the closed window's nodes are gone";
}

// The same sample opened for design, which the last argument of runForm asks for. Clicking Ask
// here selects it instead of pressing it, and the panel then lists the properties of the selected
// object.
TEST_F(AccessibilityTest, TheDesignWindowShowsItsObjectsAndThePropertiesPanel) {
    Driver d;
    d.when("the design window", [] { return qttest::windowTitled("Sample [Design]"); }, [&] {
        FormWindow* win = qttest::windowTitled("Sample [Design]");
        qttest::click(win, "Ask");
        QAccessibleInterface* w = ofWindow(win);
        QAccessibleInterface* go = childNamed(w, "Go");
        ASSERT_TRUE(go);
        EXPECT_EQ(go->actionInterface(), nullptr) << "a design window's button is not pressed";
        QAccessibleInterface* panel = childNamed(w, "Properties");
        ASSERT_TRUE(panel);
        QStringList lines;
        // All the lines are gathered first so that a failure prints the whole panel.
        for (int i = 0; i < panel->childCount(); ++i) lines << panel->child(i)->text(QAccessible::Name);
        EXPECT_TRUE(lines.contains("name: Ask")) << lines.join(" | ").toStdString();
        win->close();
    });
    runForm(d, qttest::kSampleForm, true);
}

class ReportAccessibilityTest : public qttest::DesktopTest {
protected:
    ReportAccessibilityTest() : DesktopTest(true) {}
};

TEST_F(ReportAccessibilityTest, APageReadsItsTextsInReadingOrder) {
    ASSERT_TRUE(host::ok(ws_.rt().openReport(":form:sales", host::ui::FormMode::Run)));
    // The report just opened is the last of the runtime's windows.
    host::qt::ReportWindow* w = desktop_->reportWindowOf(*ws_.rt().windows().back());
    ASSERT_TRUE(w);
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(w->pageView());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->role(), QAccessible::Document);
    auto* doc = w->document();
    auto texts = doc->page().textsInReadingOrder();
    // The loop pairs child i with text i, so the counts must agree before texts is indexed.
    ASSERT_EQ(page->childCount(), static_cast<int>(texts.size()));
    ASSERT_GT(texts.size(), 2u);
    QRect previous;
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface* t = page->child(i);
        EXPECT_EQ(t->role(), QAccessible::StaticText);
        EXPECT_EQ(t->text(QAccessible::Name).toStdString(), texts[static_cast<size_t>(i)]->text);
        QRect r = t->rect();
        if (i > 0) {
            // Reading order is top to bottom, and left to right where the tops are equal: (top 40,
            // left 90) may follow (40, 10), but (39, 200) may not follow either. The first text
            // has nothing before it to be compared with.
            EXPECT_TRUE(r.top() > previous.top() || (r.top() == previous.top() && r.left() >= previous.left()));
        }
        previous = r;
    }
    // The id has to be taken while page 1 is still shown. The page's own interface outlives the
    // change and is asked for its new name below.
    QAccessible::Id first = QAccessible::uniqueId(page->child(0));
    doc->showPage(2);
    w->refresh();
    EXPECT_EQ(QAccessible::accessibleInterface(first), nullptr) << "the first page's texts went with it";
    EXPECT_EQ(page->text(QAccessible::Name), "Page 2 of 7");
    qttest::abandon(ws_.rt());
}

}  // namespace
