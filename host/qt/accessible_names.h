// What a screen reader is told about the painted objects of a form: which
// objects it sees (a button's caption belongs to the button, a table frame's
// rows stand for its record), what each is called (its text, the label next
// to it, its name as a last resort) and what a field or a cell shows.
#pragma once

#include <string>
#include <vector>

#include "host/ui/form.h"

namespace host::qt {

// How a painted object reads: the kind a screen reader announces.
enum class AccessibleKind { Window, Button, CheckBox, Field, ComboBox, List, ListItem, Table, Row, Cell, Text, Group, Graphic };

// A table frame of one column reads as a list, one of more as a table.
AccessibleKind accessibleKindOf(ui::UIObject& o);

// The objects below `o` that a screen reader sees as its children, in form
// order: captions of buttons and check boxes, a frame's header and record,
// and a drop-down field's list are part of their object, not children.
std::vector<ui::UIObject*> accessibleChildren(ui::UIObject& o);

// The object's name: a button's or check box's caption, a text's text, the
// label next to a field, a list or a table frame, else the object's name.
std::string accessibleName(ui::Form& form, ui::UIObject& o);

// The text object that labels a field or a frame: the nearest text that
// ends left of it on the same line, or that ends just above it where it
// starts; null when none is near.
ui::UIObject* labelOf(ui::Form& form, ui::UIObject& o);

// The fields of a table frame's record, in their order across the row.
std::vector<ui::UIObject*> frameColumns(ui::UIObject& frame);
// The heading over a column of a table frame ("" when it has none).
std::string columnHeading(ui::UIObject& frame, ui::UIObject& column);

// What a field of a table frame shows in a row (1-based among the binding's
// rows), read without moving the current row: the text as typed for the
// current row of the field being typed into.
std::string cellText(ui::Form& form, ui::UIObject& frame, ui::UIObject& field, long row);

// Whether typing changes the field now (run mode, not read-only, its table
// in edit mode).
bool acceptsTyping(ui::Form& form, ui::UIObject& field);

}  // namespace host::qt
