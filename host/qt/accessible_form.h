// The accessibility of a form window: the window's own interface (its
// children are the painted objects), the nodes built for it on demand and
// removed when its form closes, and the events that let a screen reader
// follow the focus, a changed value, the current row and a check box.
// With no screen reader listening, nothing is built and nothing is sent.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <functional>
#include <map>

#include "host/qt/accessible_node.h"
#include "host/ui/form.h"

namespace host::qt {

class FormWindow;

// Installs the factory that gives form windows (and report pages) their
// interfaces; once per program.
void installAccessibility();

class FormAccessibility {
public:
    explicit FormAccessibility(FormWindow& window);
    ~FormAccessibility();
    // The accessibility of a window still there; null while it is being
    // destroyed (Qt may still ask its interface then).
    static FormAccessibility* of(const QWidget* window);
    FormAccessibility(const FormAccessibility&) = delete;
    FormAccessibility& operator=(const FormAccessibility&) = delete;

    FormWindow& window() const { return window_; }
    // Null once the form has closed.
    ui::Form* form() const;
    // Whether the thing a key stands for is still there.
    bool live(const NodeKey& key) const;
    // The node of a key, built and registered when first asked; null when
    // the thing is gone.
    QAccessibleInterface* node(const NodeKey& key);
    QAccessibleInterface* windowInterface() const;
    // The nodes the window shows at its top level, and the one with the focus.
    std::vector<NodeKey> topLevel() const;
    NodeKey focusKey() const;
    // Where a row (1-based among the binding's rows) of a frame shows, 1-based
    // among the shown rows; 0 when it is scrolled away.
    long shownRow(ui::UIObject& frame, long row) const;

    // Input through the interface, given to the form as the desktop gives
    // input, once the screen reader's call has returned (what it does may
    // open a box or close the window).
    void act(const NodeKey& key, std::function<void(ui::Form&)> input);
    // After each input: the events of what changed.
    void notify();
    // The form closed: every node is removed and answers as gone.
    void forget();

private:
    void sendState(const NodeKey& key, QAccessible::State changed);

    FormWindow& window_;
    std::map<NodeKey, QAccessible::Id> ids_;
    // What the last notify saw.
    NodeKey focus_;
    bool focusSeen_ = false;
    std::map<NodeKey, QString> texts_;
    std::map<ui::UIObject*, long> currentRows_, rowCounts_;
    std::map<ui::UIObject*, bool> checked_;
};

// The interface of a form window: a window (or dialog) whose children are
// the objects painted on its page.
class AccessibleFormWindow : public QAccessibleWidget {
public:
    explicit AccessibleFormWindow(FormWindow* w);
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text t) const override;

private:
    FormAccessibility* tree() const { return FormAccessibility::of(widget()); }
};

}  // namespace host::qt
