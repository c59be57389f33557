// The table side of a table frame's node: its rows and columns as a table,
// the current row as its selection, selecting a row as a click on it; and
// a cell's place in its table.
#include "host/qt/accessible_form.h"
#include "host/qt/accessible_node.h"

namespace host::qt {

using Part = NodeKey::Part;

// Maps the table interface's indexes, which count from 0, onto the binding's rows, which count
// from 1. The binding's current row is the only selection there is, so the selected rows, cells
// and their counts all derive from selectedRows(). Selecting goes the other way, through a cell's
// press action, and shows up here once the form has moved its current row.
int AccessibleNode::rowCount() const {
    if (!isValid() || key_.part != Part::Object) return 0;
    ui::Binding* b = form()->binding(*key_.object);
    return b ? static_cast<int>(b->rowCount()) : 0;
}

int AccessibleNode::columnCount() const {
    if (!isValid() || key_.part != Part::Object) return 0;
    return static_cast<int>(frameColumns(*key_.object).size());
}

QAccessibleInterface* AccessibleNode::cellAt(int row, int column) const {
    // The counts are 0 for an invalid node or one that is not an object, so this also covers
    // those.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    return tree_.node({Part::Cell, key_.object, row + 1, column});
}

QString AccessibleNode::columnDescription(int column) const {
    if (column < 0 || column >= columnCount()) return QString();
    ui::UIObject* col = frameColumns(*key_.object)[static_cast<size_t>(column)];
    std::string heading = columnHeading(*key_.object, *col);
    return QString::fromStdString(heading.empty() ? col->name() : heading);
}

QString AccessibleNode::rowDescription(int row) const {
    return row >= 0 && row < rowCount() ? QString::number(row + 1) : QString();
}

QList<int> AccessibleNode::selectedRows() const {
    if (!isValid() || key_.part != Part::Object) return {};
    ui::Binding* b = form()->binding(*key_.object);
    // A current row below 1 means none; row 3 is reported as index 2.
    if (!b || b->currentRow() < 1) return {};
    return {static_cast<int>(b->currentRow() - 1)};
}

int AccessibleNode::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

bool AccessibleNode::isRowSelected(int row) const { return selectedRows().contains(row); }

// One full row or nothing, matching what selectedCells() lists.
int AccessibleNode::selectedCellCount() const { return selectedRowCount() * columnCount(); }

QList<QAccessibleInterface*> AccessibleNode::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        for (int c = 0, n = columnCount(); c < n; ++c)
            if (QAccessibleInterface* cell = cellAt(row, c)) cells << cell;
    return cells;
}

bool AccessibleNode::selectRow(int row) {
    if (row < 0 || row >= rowCount() || columnCount() == 0) return false;
    auto* cell = static_cast<AccessibleNode*>(cellAt(row, 0));
    if (!cell) return false;
    // The click is carried out after this returns, so the row need not be selected yet when the
    // caller gets true.
    cell->doAction(pressAction());
    return true;
}

bool AccessibleNode::isSelected() const { return isCurrentRow(); }

QAccessibleInterface* AccessibleNode::table() const {
    if (!isValid()) return nullptr;
    return tree_.node({Part::Object, key_.object, 0, 0});
}

}  // namespace host::qt
