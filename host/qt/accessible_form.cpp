// A form window's accessibility: its nodes, built on demand and removed when
// the form closes, the window's own interface, the events after each input,
// and the factory that hands Qt the interfaces of our painted windows.
#include "host/qt/accessible_form.h"

#include <QTimer>

#include "host/qt/design_overlay.h"
#include "host/qt/form_window.h"
#include "host/qt/qt_desktop.h"
#include "host/qt/report_accessibility.h"

namespace host::qt {

using ui::ObjectKind;
using ui::UIObject;
using Part = NodeKey::Part;

namespace {

// The class name Qt passes is ignored, since the cast alone tells a form window from other
// objects. Qt keeps and deletes the interface returned here.
QAccessibleInterface* interfaceFor(const QString&, QObject* o) {
    if (auto* w = qobject_cast<FormWindow*>(o)) return new AccessibleFormWindow(w);
    return reportInterfaceFor(o);
}

// The pointers are not owned: an entry lasts from the constructor of a FormAccessibility to its
// destructor.
std::map<const QWidget*, FormAccessibility*>& liveWindows() {
    static std::map<const QWidget*, FormAccessibility*> live;
    return live;
}

// Compares addresses only and never reads through `o`, so it can be asked about an object that has
// already been destroyed.
bool contains(UIObject& root, const UIObject* o) {
    if (&root == o) return true;
    for (auto& c : root.children())
        if (contains(*c, o)) return true;
    return false;
}

}  // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(interfaceFor);
}

// ---------------------------------------------------------------- nodes

FormAccessibility::FormAccessibility(FormWindow& window) : window_(window) { liveWindows()[&window] = this; }

// The window is unlisted before its nodes go, so an interface asked while they are being deleted
// finds no tree and answers with no children.
FormAccessibility::~FormAccessibility() {
    liveWindows().erase(&window_);
    forget();
}

FormAccessibility* FormAccessibility::of(const QWidget* window) {
    auto it = liveWindows().find(window);
    return it == liveWindows().end() ? nullptr : it->second;
}

ui::Form* FormAccessibility::form() const { return window_.form(); }

// A key holds a bare object pointer that may be stale, so the tree is searched for it before
// anything is read through it. Rows count from 1 and columns from 0: with 10 rows and 3 columns,
// row 10 column 2 is live, while row 11 or column 3 is not.
bool FormAccessibility::live(const NodeKey& key) const {
    ui::Form* f = form();
    if (!f) return false;
    switch (key.part) {
        case Part::Panel: return f->mode == ui::FormMode::Design && f->page();
        case Part::PanelLine:
            return f->mode == ui::FormMode::Design && key.row >= 1 &&
                   key.row <= static_cast<long>(designPanelRows(*f).size());
        case Part::Object: return key.object && contains(f->root(), key.object);
        case Part::Row:
        case Part::Cell: {
            if (!key.object || !contains(f->root(), key.object) || key.object->kind() != ObjectKind::TableFrame) return false;
            ui::Binding* b = f->binding(*key.object);
            if (!b || key.row < 1 || key.row > b->rowCount()) return false;
            return key.part == Part::Row || (key.column >= 0 && key.column < static_cast<int>(frameColumns(*key.object).size()));
        }
    }
    return false;
}

// The key is checked first because ids_ keeps entries for rows and objects that have since gone.
// When Qt no longer has an interface for a stored id, a new node is built and its id replaces the
// old one. Registered nodes belong to Qt's cache, so they are removed by id and not deleted
// directly.
QAccessibleInterface* FormAccessibility::node(const NodeKey& key) {
    if (!live(key)) return nullptr;
    if (auto it = ids_.find(key); it != ids_.end())
        if (QAccessibleInterface* i = QAccessible::accessibleInterface(it->second)) return i;
    auto* n = new AccessibleNode(*this, key);
    ids_[key] = QAccessible::registerAccessibleInterface(n);
    // This is the text notify compares with later; a key without an entry in texts_ gets no text
    // events.
    if (n->showsValue()) texts_[key] = n->shownText();
    return n;
}

QAccessibleInterface* FormAccessibility::windowInterface() const { return QAccessible::queryAccessibleInterface(&window_); }

// The order here sets the child indexes of the window. The panel comes last, so the objects'
// indexes are the same with or without it.
std::vector<NodeKey> FormAccessibility::topLevel() const {
    std::vector<NodeKey> out;
    ui::Form* f = form();
    if (!f) return out;
    for (UIObject* o : accessibleChildren(f->root())) out.push_back({Part::Object, o, 0, 0});
    if (f->mode == ui::FormMode::Design && f->page()) out.push_back({Part::Panel, nullptr, 0, 0});
    return out;
}

// A focused column of a table frame is reported as the cell in the current row: the second column
// with current row 4 gives row 4, column 1. Without a current row, or when the focused object is
// not one of the columns, the frame itself stands for the focus.
NodeKey FormAccessibility::focusKey() const {
    ui::Form* f = form();
    UIObject* o = f ? f->focus() : nullptr;
    if (!o) return {};
    if (UIObject* frame = f->frameOf(*o)) {
        auto cols = frameColumns(*frame);
        for (size_t c = 0; c < cols.size(); ++c) {
            if (cols[c] != o) continue;
            ui::Binding* b = f->binding(*frame);
            if (!b || b->currentRow() < 1) return {Part::Object, frame, 0, 0};
            return {Part::Cell, frame, b->currentRow(), static_cast<int>(c)};
        }
        return {Part::Object, frame, 0, 0};
    }
    return {Part::Object, o, 0, 0};
}

long FormAccessibility::shownRow(UIObject& frame, long row) const {
    ui::Form* f = form();
    if (!f) return 0;
    FrameRows rows = frameRows(*f, frame);
    // With top row 5 and 3 rows shown, row 5 gives 1 and row 7 gives 3; row 8 gives 4, which is
    // past the shown rows, so the answer is 0.
    long i = row - rows.top + 1;
    return i >= 1 && i <= rows.shown ? i : 0;
}

void FormAccessibility::act(const NodeKey& key, std::function<void(ui::Form&)> input) {
    // With the window as context, Qt drops the call if the window is destroyed first. The form and
    // key are looked up again when it runs, since either may have gone in between.
    QTimer::singleShot(0, &window_, [this, key, input = std::move(input)] {
        ui::Form* f = form();
        if (!f || !live(key)) return;
        window_.desktop().deliver(*f, [f, &input] { input(*f); });
    });
}

void FormAccessibility::forget() {
    // The ids are moved out and the remembered state cleared before any node is deleted, so
    // nothing asked during the deletion finds an old id. Clearing focusSeen_ makes the next notify
    // report the focus even if its key equals the old one.
    auto ids = std::move(ids_);
    ids_.clear();
    texts_.clear();
    currentRows_.clear();
    rowCounts_.clear();
    checked_.clear();
    focusSeen_ = false;
    for (auto& [key, id] : ids) QAccessible::deleteAccessibleInterface(id);
}

// ---------------------------------------------------------------- events

void FormAccessibility::sendState(const NodeKey& key, QAccessible::State changed) {
    if (QAccessibleInterface* i = node(key)) {
        // The event says which flags changed, not their new values; the reader asks the node for
        // those.
        QAccessibleStateChangeEvent e(i, changed);
        QAccessible::updateAccessibility(&e);
    }
}

void FormAccessibility::notify() {
    ui::Form* f = form();
    if (!f || !QAccessible::isActive()) return;
    // What changed is gathered first: a screen reader may ask back while an
    // event is sent, and build nodes then.
    std::vector<std::pair<NodeKey, std::pair<QString, QString>>> changedTexts;
    std::vector<NodeKey> selectionChanged, checkChanged, modelChanged;
    for (auto& [key, id] : ids_) {
        if (!live(key)) continue;
        // The cast holds because node() is the only place that fills ids_, and it registers
        // nothing but AccessibleNode.
        auto* n = static_cast<AccessibleNode*>(QAccessible::accessibleInterface(id));
        if (!n) continue;
        if (auto it = texts_.find(key); it != texts_.end()) {
            QString now = n->shownText();
            if (now != it->second) changedTexts.push_back({key, {it->second, now}});
            it->second = now;
        }
        if (key.part == Part::Object && key.object->kind() == ObjectKind::CheckBox) {
            bool now = isTrue(f->value(*key.object));
            // The first sight of a check box only records its value; an event needs a later
            // difference.
            auto [it, added] = checked_.try_emplace(key.object, now);
            if (!added && it->second != now) checkChanged.push_back(key);
            it->second = now;
        }
    }
    if (UIObject* page = f->page()) {
        page->forEach([&](UIObject& o) {
            if (o.kind() != ObjectKind::TableFrame) return;
            ui::Binding* b = f->binding(o);
            if (!b) return;
            bool list = accessibleKindOf(o) == AccessibleKind::List;
            // A frame with one column reads as a list whose items are its cells in column 0; other
            // frames are announced by row.
            auto rowKey = [&](long r) { return list ? NodeKey{Part::Cell, &o, r, 0} : NodeKey{Part::Row, &o, r, 0}; };
            long cur = b->currentRow(), count = b->rowCount();
            auto [c, addedRow] = currentRows_.try_emplace(&o, cur);
            if (!addedRow && c->second != cur) {
                // Going from row 3 to row 5, row 3 is reported only if its node was ever built,
                // while row 5 gets one built for it. A current row of 0 means there is no new row
                // to report.
                if (ids_.count(rowKey(c->second))) selectionChanged.push_back(rowKey(c->second));
                if (cur > 0) selectionChanged.push_back(rowKey(cur));
            }
            c->second = cur;
            auto [n, addedCount] = rowCounts_.try_emplace(&o, count);
            if (!addedCount && n->second != count && ids_.count({Part::Object, &o, 0, 0}))
                modelChanged.push_back({Part::Object, &o, 0, 0});
            n->second = count;
        });
    }
    // Resets go out before the other events, so a reader learns that the rows changed before it
    // hears about one of them.
    for (const NodeKey& k : modelChanged)
        if (QAccessibleInterface* i = node(k)) {
            QAccessibleTableModelChangeEvent e(i, QAccessibleTableModelChangeEvent::ModelReset);
            QAccessible::updateAccessibility(&e);
        }
    for (auto& [key, texts] : changedTexts)
        if (QAccessibleInterface* i = node(key)) {
            // The whole text counts as replaced from position 0: "12" becoming "125" is sent as
            // old "12", new "125".
            QAccessibleTextUpdateEvent e(i, 0, texts.first, texts.second);
            QAccessible::updateAccessibility(&e);
            QAccessibleValueChangeEvent v(i, texts.second);
            QAccessible::updateAccessibility(&v);
        }
    QAccessible::State selected;
    selected.selected = true;
    for (const NodeKey& k : selectionChanged) sendState(k, selected);
    QAccessible::State checked;
    checked.checked = true;
    for (const NodeKey& k : checkChanged) sendState(k, checked);
    NodeKey now = focusKey();
    // Moving from row 3 to row 4 in the same column changes the key, so it counts as a new focus.
    // The key is stored before the event is sent, and an empty key is remembered without sending
    // one.
    if (!focusSeen_ || !(now == focus_)) {
        focus_ = now;
        focusSeen_ = true;
        if (now.object)
            if (QAccessibleInterface* i = node(now)) {
                QAccessibleEvent e(i, QAccessible::Focus);
                QAccessible::updateAccessibility(&e);
            }
    }
}

// ---------------------------------------------------------------- the window

AccessibleFormWindow::AccessibleFormWindow(FormWindow* w)
    : QAccessibleWidget(w, w->form() && w->form()->window.dialog ? QAccessible::Dialog : QAccessible::Window) {}

int AccessibleFormWindow::childCount() const { return tree() ? static_cast<int>(tree()->topLevel().size()) : 0; }

QAccessibleInterface* AccessibleFormWindow::child(int index) const {
    if (!tree()) return nullptr;
    auto keys = tree()->topLevel();
    if (index < 0 || index >= static_cast<int>(keys.size())) return nullptr;
    return tree()->node(keys[static_cast<size_t>(index)]);
}

// Gives -1 for nodes deeper in the tree, such as a cell, because only top-level keys are compared.
int AccessibleFormWindow::indexOfChild(const QAccessibleInterface* child) const {
    auto* n = dynamic_cast<const AccessibleNode*>(child);
    if (!n || !tree()) return -1;
    auto keys = tree()->topLevel();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == n->key()) return static_cast<int>(i);
    return -1;
}

// Where children overlap, the first in top-level order wins.
QAccessibleInterface* AccessibleFormWindow::childAt(int x, int y) const {
    for (int i = 0, n = childCount(); i < n; ++i) {
        QAccessibleInterface* c = child(i);
        if (c && c->rect().contains(x, y)) return c;
    }
    return nullptr;
}

// May return a cell inside a frame, not just a direct child of the window.
QAccessibleInterface* AccessibleFormWindow::focusChild() const {
    if (!tree()) return nullptr;
    NodeKey k = tree()->focusKey();
    return k.object ? tree()->node(k) : nullptr;
}

QString AccessibleFormWindow::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) return widget()->windowTitle();
    return QAccessibleWidget::text(t);
}

}  // namespace host::qt
