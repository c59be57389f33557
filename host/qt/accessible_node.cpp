// A painted object, row, cell or panel line answering a screen reader: its
// place in the tree, role, name, value, states, place on the screen, its
// actions and its text. Input through it reaches the form as the desktop's
// own input does, after the call has returned.
#include "host/qt/accessible_node.h"

#include <QWidget>
#include <QWindow>

#include "host/core/text.h"
#include "host/qt/accessible_form.h"
#include "host/qt/design_overlay.h"
#include "host/qt/form_window.h"
#include "host/ui/key_press.h"

namespace host::qt {

using ui::ObjectKind;
using ui::UIObject;
using Part = NodeKey::Part;

namespace {

// Answers a screen reader by resolving a NodeKey against the form again on each question, so that
// no text, value or position is kept in the node. The tree says whether the key is still live,
// kind() turns it into what is announced, and names, states, interfaces and actions follow from
// that kind. Parents and children are worked out as keys, which the tree turns into interfaces.
// Requests that change the form are checked at once, then handed to the tree's act() as a function
// holding copies of what it needs; the form is changed only inside that function.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// A list item counts as a value kind so that it gets the text interface and the selectable states,
// though text() keeps it out of the Value answer.
bool isValueKind(AccessibleKind k) {
    return k == AccessibleKind::Field || k == AccessibleKind::ComboBox || k == AccessibleKind::Cell ||
           k == AccessibleKind::ListItem;
}

}  // namespace

ui::Form* AccessibleNode::form() const { return tree_.form(); }

// Validity comes first because kind() follows the key's object pointer.
bool AccessibleNode::showsValue() const { return isValid() && isValueKind(kind()); }

// Does not check the key itself: callers test isValid() first, since an object or cell key is
// dereferenced here. A cell takes its kind from its frame, so the same key part reads as an item
// in a one-column frame and as a cell in a wider one.
AccessibleKind AccessibleNode::kind() const {
    switch (key_.part) {
        case Part::Object: return accessibleKindOf(*key_.object);
        case Part::Row: return AccessibleKind::Row;
        case Part::Cell:
            return accessibleKindOf(*key_.object) == AccessibleKind::List ? AccessibleKind::ListItem : AccessibleKind::Cell;
        case Part::Panel: return AccessibleKind::Group;
        case Part::PanelLine: return AccessibleKind::Text;
    }
    return AccessibleKind::Graphic;
}

// Null for a row, a panel part, an object that is not field-like, or a column index past the
// frame's present columns. Callers have to test for it. All cells of one column share the same
// object here, whatever their row.
UIObject* AccessibleNode::field() const {
    if (key_.part == Part::Object) return key_.object->isFieldLike() ? key_.object : nullptr;
    if (key_.part != Part::Cell) return nullptr;
    auto cols = frameColumns(*key_.object);
    return key_.column < static_cast<int>(cols.size()) ? cols[key_.column] : nullptr;
}

// False when the frame has no binding, as there is then no current row to compare with.
bool AccessibleNode::isCurrentRow() const {
    if (key_.part != Part::Row && key_.part != Part::Cell) return false;
    ui::Binding* b = form()->binding(*key_.object);
    return b && b->currentRow() == key_.row;
}

// Works together with text(Name) without looping: a row comes here, goes on to text(Name), and
// that asks its cells for their shown text, which is read straight from cellText().
QString AccessibleNode::shownText() const {
    if (!isValid()) return QString();
    ui::Form& f = *form();
    switch (key_.part) {
        case Part::Object:
            if (key_.object->isFieldLike()) return qs(f.displayText(*key_.object));
            return text(QAccessible::Name);
        case Part::Cell: {
            UIObject* col = field();
            return col ? qs(cellText(f, *key_.object, *col, key_.row)) : QString();
        }
        default: return text(QAccessible::Name);
    }
}

// ---------------------------------------------------------------- the tree

bool AccessibleNode::isValid() const { return tree_.live(key_); }

// Qt gives null here until the widget's native window has been created.
QWindow* AccessibleNode::window() const { return tree_.window().windowHandle(); }

// Lists keys only and builds no nodes. The order here defines the indexes used by child() and
// indexOfChild(), and the frame branch must stay in step with the shortcuts those two and
// childCount() take.
std::vector<NodeKey> AccessibleNode::children() const {
    std::vector<NodeKey> out;
    if (!isValid()) return out;
    ui::Form& f = *form();
    switch (key_.part) {
        case Part::Object: {
            AccessibleKind k = kind();
            if (key_.object->kind() == ObjectKind::TableFrame) {
                ui::Binding* b = f.binding(*key_.object);
                long rows = b ? b->rowCount() : 0;
                // Rows count from 1, as in NodeKey. A list frame has no row level: its items are
                // cells of column 0, directly below the frame.
                for (long r = 1; r <= rows; ++r)
                    out.push_back(k == AccessibleKind::List ? NodeKey{Part::Cell, key_.object, r, 0}
                                                            : NodeKey{Part::Row, key_.object, r, 0});
                return out;
            }
            // Only objects that are not table frames get here; a frame's record is represented by
            // its rows instead.
            for (UIObject* c : accessibleChildren(*key_.object)) out.push_back({Part::Object, c, 0, 0});
            return out;
        }
        case Part::Row: {
            int cols = static_cast<int>(frameColumns(*key_.object).size());
            for (int c = 0; c < cols; ++c) out.push_back({Part::Cell, key_.object, key_.row, c});
            return out;
        }
        case Part::Panel: {
            long lines = static_cast<long>(designPanelRows(f).size());
            // Panel lines count from 1 too, so text() takes 1 off to index the same list.
            for (long i = 1; i <= lines; ++i) out.push_back({Part::PanelLine, nullptr, i, 0});
            return out;
        }
        default: return out;
    }
}

int AccessibleNode::childCount() const {
    if (!isValid()) return 0;
    // A frame's rows are counted, not listed: a table may have many.
    if (key_.part == Part::Object && key_.object->kind() == ObjectKind::TableFrame) {
        ui::Binding* b = form()->binding(*key_.object);
        return b ? static_cast<int>(b->rowCount()) : 0;
    }
    return static_cast<int>(children().size());
}

QAccessibleInterface* AccessibleNode::child(int index) const {
    // The count is asked anew, so an index that was good before rows went away gives null instead
    // of a key past the end.
    if (index < 0 || index >= childCount()) return nullptr;
    if (key_.part == Part::Object && key_.object->kind() == ObjectKind::TableFrame) {
        // Made directly from the index, without listing the rows: index 0 is row 1, index 41 is
        // row 42.
        long row = index + 1;
        return tree_.node(kind() == AccessibleKind::List ? NodeKey{Part::Cell, key_.object, row, 0}
                                                        : NodeKey{Part::Row, key_.object, row, 0});
    }
    auto keys = children();
    return tree_.node(keys[static_cast<size_t>(index)]);
}

int AccessibleNode::indexOfChild(const QAccessibleInterface* child) const {
    // An interface that is not one of these nodes, such as the window's, fails the cast and gives
    // -1.
    auto* n = dynamic_cast<const AccessibleNode*>(child);
    if (!n || !isValid()) return -1;
    const NodeKey& k = n->key();
    if (key_.part == Part::Object && key_.object->kind() == ObjectKind::TableFrame) {
        if (k.object != key_.object) return -1;
        bool list = kind() == AccessibleKind::List;
        // The reverse of child(): row 42 is index 41. A cell of a table of several columns gives
        // -1, because its parent is the row and not the frame.
        if ((list && k.part == Part::Cell) || (!list && k.part == Part::Row)) return static_cast<int>(k.row - 1);
        return -1;
    }
    auto keys = children();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == k) return static_cast<int>(i);
    return -1;
}

// Must mirror children(): a node's parent has to be the one that lists it, or a screen reader
// walking up and down would lose its place.
QAccessibleInterface* AccessibleNode::parent() const {
    if (!isValid()) return nullptr;
    switch (key_.part) {
        case Part::Object: {
            UIObject* p = key_.object->parent();
            // Pages and the form itself have no node of their own as a parent, so what lies
            // directly on them belongs to the window.
            if (!p || p->kind() == ObjectKind::Page || p->kind() == ObjectKind::Form) return tree_.windowInterface();
            return tree_.node({Part::Object, p, 0, 0});
        }
        case Part::Row: return tree_.node({Part::Object, key_.object, 0, 0});
        case Part::Cell:
            // An item skips the row level here just as children() does.
            if (kind() == AccessibleKind::ListItem) return tree_.node({Part::Object, key_.object, 0, 0});
            return tree_.node({Part::Row, key_.object, key_.row, 0});
        case Part::Panel: return tree_.windowInterface();
        case Part::PanelLine: return tree_.node({Part::Panel, nullptr, 0, 0});
    }
    return nullptr;
}

// Takes screen coordinates, since rect() answers in them. Looks at direct children only, and the
// first match in child order wins. Rows scrolled away have an empty rectangle and so never match.
QAccessibleInterface* AccessibleNode::childAt(int x, int y) const {
    for (int i = 0, n = childCount(); i < n; ++i) {
        QAccessibleInterface* c = child(i);
        if (c && c->rect().contains(x, y)) return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------- what it says

QString AccessibleNode::text(QAccessible::Text t) const {
    if (!isValid()) return QString();
    ui::Form& f = *form();
    AccessibleKind k = kind();
    // An item's shown text is already its name; giving it as the value as well would have it told
    // twice.
    if (t == QAccessible::Value) return isValueKind(k) && k != AccessibleKind::ListItem ? shownText() : QString();
    if (t != QAccessible::Name) return QString();
    switch (key_.part) {
        case Part::Object: return qs(accessibleName(f, *key_.object));
        case Part::Row: {
            // A row is named by its cells in column order: cells showing 12 and Oslo read "12,
            // Oslo". An empty cell still adds its separator. The cast below relies on the tree
            // answering a cell key with an AccessibleNode.
            QStringList cells;
            for (int c = 0, n = static_cast<int>(frameColumns(*key_.object).size()); c < n; ++c)
                if (auto* cell = tree_.node({Part::Cell, key_.object, key_.row, c}))
                    cells << static_cast<AccessibleNode*>(cell)->shownText();
            return cells.join(", ");
        }
        case Part::Cell: {
            if (k == AccessibleKind::ListItem) return shownText();
            UIObject* col = field();
            if (!col) return QString();
            // The cell's name is its column's heading, or the column object's own name without
            // one; what the cell holds is its value.
            std::string heading = columnHeading(*key_.object, *col);
            return qs(heading.empty() ? col->name() : heading);
        }
        case Part::Panel: return "Properties";
        case Part::PanelLine: {
            // Held in a local because name and value below are references into it.
            auto rows = designPanelRows(f);
            auto& [name, value] = rows[static_cast<size_t>(key_.row - 1)];
            return qs(name + ": " + value);
        }
    }
    return QString();
}

// Value and Name both replace the whole text; type() ignores the request where typing is not
// taken.
void AccessibleNode::setText(QAccessible::Text t, const QString& text) {
    if (t == QAccessible::Value || t == QAccessible::Name) type(text);
}

QRect AccessibleNode::rect() const {
    if (!isValid()) return QRect();
    ui::Form& f = *form();
    FormWindow& w = tree_.window();
    Rect r;
    switch (key_.part) {
        case Part::Object: r = key_.object->pageRect(); break;
        case Part::Row:
        case Part::Cell: {
            // The row's place among the rows on show, from 1; 0 means it is scrolled away and has
            // no place on the screen.
            long i = tree_.shownRow(*key_.object, key_.row);
            if (i == 0) return QRect();
            FrameRows rows = frameRows(f, *key_.object);
            if (!rows.record) return QRect();
            if (UIObject* col = key_.part == Part::Cell ? field() : nullptr) {
                r = col->pageRect();
                // The column's own rectangle is where the first shown row has it, so later rows
                // lie whole record heights below. With a record 300 high, the third shown row is 2
                // * 300 = 600 further down.
                r.y += static_cast<int>((i - 1) * rows.record->rect.h);
            } else {
                r = rows.rowRect(key_.object->pageRect(), i);
            }
            break;
        }
        case Part::Panel:
        case Part::PanelLine: {
            UIObject* page = f.page();
            if (!page) return QRect();
            // The panel starts at the page's right edge and is at least its minimum height on a
            // low page. A line of the panel answers with the rectangle of the whole panel.
            r = {page->rect.w, 0, kPropertiesPanelTwips, std::max(page->rect.h, kPropertiesPanelMinHeightTwips)};
            break;
        }
    }
    QPoint a = w.mapToGlobal(w.widgetPoint(r.x, r.y));
    QPoint b = w.mapToGlobal(w.widgetPoint(r.x + r.w, r.y + r.h));
    // QRect includes its bottom right corner, hence the pixel taken off: edges at 10 and 30 become
    // 10 to 29, which is 20 wide.
    return QRect(a, b - QPoint(1, 1));
}

// A field keeps the editable role even when it takes no typing; state() tells the two apart.
QAccessible::Role AccessibleNode::role() const {
    if (!isValid()) return QAccessible::NoRole;
    switch (kind()) {
        case AccessibleKind::Window: return QAccessible::Window;
        case AccessibleKind::Button: return QAccessible::Button;
        case AccessibleKind::CheckBox: return QAccessible::CheckBox;
        case AccessibleKind::Field: return QAccessible::EditableText;
        case AccessibleKind::ComboBox: return QAccessible::ComboBox;
        case AccessibleKind::List: return QAccessible::List;
        case AccessibleKind::ListItem: return QAccessible::ListItem;
        case AccessibleKind::Table: return QAccessible::Table;
        case AccessibleKind::Row: return QAccessible::Row;
        case AccessibleKind::Cell: return QAccessible::Cell;
        case AccessibleKind::Text: return QAccessible::StaticText;
        case AccessibleKind::Group: return QAccessible::Grouping;
        case AccessibleKind::Graphic: return QAccessible::Graphic;
    }
    return QAccessible::NoRole;
}

QAccessible::State AccessibleNode::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    ui::Form& f = *form();
    bool design = f.mode == ui::FormMode::Design;
    AccessibleKind k = kind();
    UIObject* fld = field();
    // For a cell, the column's object decides whether it can take the focus. A row has no field
    // and so is not focusable.
    UIObject* target = key_.part == Part::Object ? key_.object : fld;
    if (target && !design && target->isFocusable() &&
        (key_.part == Part::Object || key_.part == Part::Cell))
        s.focusable = true;
    // Compares the whole key, row and column included, so only one cell of a column can be the
    // focused one.
    s.focused = tree_.focusKey() == key_;
    if (isValueKind(k)) {
        // acceptsTyping() alone is not enough: other field-like objects stay read-only here, as
        // typesHere() refuses them too.
        bool typing = fld && acceptsTyping(f, *fld) && fld->kind() == ObjectKind::Field;
        s.readOnly = !typing;
        s.editable = typing;
        s.selectableText = true;
    }
    if (k == AccessibleKind::Row || k == AccessibleKind::Cell || k == AccessibleKind::ListItem) {
        s.selectable = true;
        s.selected = isCurrentRow();
        // A row scrolled away stays in the tree and is only marked as off the screen.
        s.offscreen = tree_.shownRow(*key_.object, key_.row) == 0;
    }
    if (k == AccessibleKind::CheckBox) {
        s.checkable = true;
        s.checked = isTrue(f.value(*key_.object));
    }
    if (!tree_.window().isVisible()) s.invisible = true;
    if (!design && !tree_.window().isEnabled()) s.disabled = true;
    return s;
}

// The casts are needed: with several base classes each interface sits at its own address within
// the node, and a plain "this" turned into void* would point at the wrong one.
void* AccessibleNode::interface_cast(QAccessible::InterfaceType t) {
    if (!isValid()) return nullptr;
    AccessibleKind k = kind();
    switch (t) {
        case QAccessible::ActionInterface:
            // Offered only while there is something to do, so nothing has it in design mode.
            return actionNames().isEmpty() ? nullptr : static_cast<QAccessibleActionInterface*>(this);
        case QAccessible::TextInterface:
            return isValueKind(k) ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
        case QAccessible::EditableTextInterface:
            // Items are left out: their text can be read through the text interface but not
            // edited.
            return (k == AccessibleKind::Field || k == AccessibleKind::Cell) ? static_cast<QAccessibleEditableTextInterface*>(this)
                                                                             : nullptr;
        case QAccessible::TableInterface:
            return k == AccessibleKind::Table ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
        case QAccessible::TableCellInterface:
            return k == AccessibleKind::Cell ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
        default: return nullptr;
    }
}

// ---------------------------------------------------------------- actions

QStringList AccessibleNode::actionNames() const {
    if (!isValid() || form()->mode == ui::FormMode::Design) return {};
    switch (kind()) {
        case AccessibleKind::Button: return {pressAction()};
        case AccessibleKind::CheckBox: return {toggleAction(), pressAction()};
        case AccessibleKind::Field:
        case AccessibleKind::ComboBox: return {setFocusAction()};
        case AccessibleKind::Row:
        case AccessibleKind::Cell:
        case AccessibleKind::ListItem: return {pressAction(), setFocusAction()};
        default: return {};
    }
}

void AccessibleNode::doAction(const QString& name) {
    // Also stops invalid nodes and design mode, for which the list of names is empty. Past this
    // point the name no longer matters: press, toggle and focus all become the same click.
    if (!actionNames().contains(name)) return;
    // The tree, key and column are copied for the functions below, which run after this call and
    // must not lean on the node itself.
    FormAccessibility* tree = &tree_;
    NodeKey key = key_;
    UIObject* col = field();
    if (key_.part == Part::Row) {
        auto cols = frameColumns(*key_.object);
        // A row is clicked in its first column; a frame without columns leaves nothing to click.
        col = cols.empty() ? nullptr : cols.front();
    }
    if (key_.part == Part::Object) {
        UIObject* o = key_.object;
        tree_.act(key, [o](ui::Form& f) { f.click(*o).discard(); });
        return;
    }
    if (!col) return;
    // A row: scrolled into view when it is away, then clicked as the mouse would.
    tree_.act(key, [tree, key, col](ui::Form& f) {
        long i = tree->shownRow(*key.object, key.row);
        if (i == 0) {
            // The distance is signed: with row 4 on top, row 20 scrolls by 16 and row 2 by -2. The
            // position is then asked again, and without one there is no click.
            f.scroll(*key.object, key.row - key.object->topRow);
            i = tree->shownRow(*key.object, key.row);
        }
        if (i > 0) f.click(*col, i).discard();
    });
}

// ---------------------------------------------------------------- text

void AccessibleNode::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    UIObject* fld = field();
    // The selection is stored in the field object, which all rows of a column share. Without the
    // focus test each of those cells would claim it. A start of 2 and a length of 3 give the range
    // 2 to 5.
    if (index != 0 || !fld || !(tree_.focusKey() == key_) || fld->selLength == 0) return;
    *start = static_cast<int>(fld->selStart);
    *end = static_cast<int>(fld->selStart + fld->selLength);
}

// 0 or 1, by the same conditions as selection(), so that index 0 has a range exactly when this
// says 1.
int AccessibleNode::selectionCount() const {
    UIObject* fld = field();
    return fld && tree_.focusKey() == key_ && fld->selLength > 0 ? 1 : 0;
}

// The caret too is shared by a column's rows, so cells without the focus answer 0.
int AccessibleNode::cursorPosition() const {
    UIObject* fld = field();
    return fld && tree_.focusKey() == key_ ? static_cast<int>(fld->caret) : 0;
}

QString AccessibleNode::text(int start, int end) const {
    QString all = shownText();
    // A negative end, or one past the text, means its end. Of "Oslo", 1 to 3 gives "sl" and 1 to
    // -1 gives "slo"; a start beyond the end gives an empty string.
    if (end < 0 || end > all.size()) end = static_cast<int>(all.size());
    start = std::clamp(start, 0, end);
    return all.mid(start, end - start);
}

// Reports the whole text as one run without attributes.
QString AccessibleNode::attributes(int, int* start, int* end) const {
    *start = 0;
    *end = characterCount();
    return QString();
}

bool AccessibleNode::typesHere() const {
    if (!isValid()) return false;
    UIObject* fld = field();
    return fld && fld->kind() == ObjectKind::Field && acceptsTyping(*form(), *fld);
}

void AccessibleNode::type(const QString& whole) {
    if (!typesHere()) return;  // read-only: a Browse view, a read-only field
    UIObject* fld = field();
    FormAccessibility* tree = &tree_;
    NodeKey key = key_;
    // A copy of its own, as the caller's string may be gone by the time the function below runs.
    std::string text = whole.toStdString();
    tree_.act(key, [tree, key, fld, text](ui::Form& f) {
        // Into the field (at its row), as a click puts the user there.
        if (key.part == Part::Cell) {
            // The click needs a shown position, so a row that is away is scrolled in first, as in
            // doAction(). If it still has none, or the click fails, nothing is typed.
            long i = tree->shownRow(*key.object, key.row);
            if (i == 0) {
                f.scroll(*key.object, key.row - key.object->topRow);
                i = tree->shownRow(*key.object, key.row);
            }
            if (i == 0 || !f.click(*fld, i)) return;
        } else if (f.focus() != fld && !f.moveTo(*fld)) {
            return;
        }
        // Key presses name no field and go to the form, so with the focus elsewhere the text would
        // end up in another field.
        if (f.focus() != fld) return;
        // Then over its whole text, key by key, as the keyboard types.
        f.selectAllText(*fld);
        // With no character to type over the selection, Backspace is what clears it.
        if (text.empty()) {
            if (auto k = ui::keyPressOf(ui::VK_BACK, "", {})) f.keyPress(*k);
            return;
        }
        // Positions count from 1 up to and including the size. A character that yields no key
        // press is left out and the rest still typed.
        for (long c = 1, n = Size(text); c <= n; ++c) {
            std::string ch = SubStr(text, c, 1);
            if (auto k = ui::keyPressOf(ui::vkOfCharacter(ch), ch, {})) f.keyPress(*k);
        }
    });
}

void AccessibleNode::deleteText(int start, int end) { replaceText(start, end, QString()); }

void AccessibleNode::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

// Edits a copy of the shown text, then has all of it typed again: in "Oslo", replacing 1 to 3 with
// "x" types "Oxo" over the old text.
void AccessibleNode::replaceText(int start, int end, const QString& text) {
    QString all = shownText();
    // The end is settled first, since it is the upper limit for the start.
    end = std::clamp(end < 0 ? static_cast<int>(all.size()) : end, 0, static_cast<int>(all.size()));
    start = std::clamp(start, 0, end);
    type(all.left(start) + text + all.mid(end));
}

}  // namespace host::qt
