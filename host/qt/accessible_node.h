// One painted thing of a form window as a screen reader sees it: an object
// of the form, a row of a table frame, a cell of a row (an item of a list
// frame), or the design window's properties panel and its lines. None of
// them is a QObject: each is built when a screen reader first asks for it,
// answers from the form as it is at that moment, and is gone once its
// object (or row) is.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <compare>

#include "host/qt/accessible_names.h"
#include "host/ui/form.h"

namespace host::qt {

class FormAccessibility;

// What a node stands for. `row` counts the binding's rows from 1; `column`
// is an index into the frame's columns (frameColumns).
struct NodeKey {
    enum class Part { Object, Row, Cell, Panel, PanelLine };
    Part part = Part::Object;
    ui::UIObject* object = nullptr;  // the object; the frame of a row or cell; null for the panel
    long row = 0;                    // rows and cells; the line of the panel
    int column = 0;                  // cells
    auto operator<=>(const NodeKey&) const = default;
};

class AccessibleNode : public QAccessibleInterface,
                       public QAccessibleActionInterface,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface,
                       public QAccessibleTableInterface,
                       public QAccessibleTableCellInterface {
public:
    AccessibleNode(FormAccessibility& tree, NodeKey key) : tree_(tree), key_(key) {}
    const NodeKey& key() const { return key_; }
    AccessibleKind kind() const;
    // What the node shows as its text: a field's or cell's value, else its name.
    QString shownText() const;
    // Whether it shows a value (a field, a cell, a list's item) that can change.
    bool showsValue() const;

    // QAccessibleInterface
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // Actions: a button's press, a check box's toggle, a field's focus, a
    // row's or item's press (a click on it).
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Text of fields, cells and items.
    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override;
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override;
    int characterCount() const override { return static_cast<int>(shownText().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override;

    // Typing through the interface: the new text is typed into the field as
    // the keyboard would type it (refused where typing is).
    void deleteText(int start, int end) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start, int end, const QString& text) override;

    // Table frames of several columns (accessible_table.cpp).
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // Its cells.
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return key_.column; }
    int rowIndex() const override { return static_cast<int>(key_.row - 1); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    ui::Form* form() const;
    ui::UIObject* field() const;  // the object that holds the text: a field, or a cell's column
    std::vector<NodeKey> children() const;
    bool typesHere() const;       // typing through the interface is taken now
    void type(const QString& whole);
    bool isCurrentRow() const;

    FormAccessibility& tree_;
    NodeKey key_;
};

}  // namespace host::qt
