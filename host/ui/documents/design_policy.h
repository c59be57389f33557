// The rules a designer follows whatever desktop shows it: the kinds of object
// a form and a report offer (with the size and settings a new one starts
// with), unique names for new objects, the grid, the resize grip, and every
// property of a kind with its type and the value it has when the file does
// not set it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/design/form_design.h"

namespace host::ui {

// One kind a design offers to add: the menu's label ("Text", "Aggregate/Sum
// over group"), the kind the file writes, the new object's size, and the
// keys it starts with beside its name, kind and place.
struct KindOffer {
    std::string label;
    std::string kind;
    int w = 0, h = 0;
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
};

// A form offers its controls; a report its texts, fields, computed texts,
// aggregates, lines, boxes, page number and run date.
const std::vector<KindOffer>& kindsOffered(bool report);
// The offer with this label (or kind name, in any case); null when none.
const KindOffer* kindOffer(bool report, const std::string& labelOrKind);

// The design's first free name for a new object of the kind: "Text1",
// "Field2", "PageNumber1" (the kind's words run together).
std::string uniqueName(const design::FormDesign& model, const std::string& kind);

// A value snapped to the grid (a step of 1 or less: no grid).
int snapToGrid(int v, int step);
// How near its bottom-right corner (twips) a press resizes an object.
int resizeGripTwips();

enum class PropertyType { Text, Number, Logical, Color, Alignment, Kind, Table, Field, Choice };

struct PropertyRow {
    std::string key;    // as the file names it: "font.size", "frame.color"
    std::string value;  // as the panel shows it (the default where the file sets none)
    PropertyType type = PropertyType::Text;
    bool set = false;   // the file sets it
    std::vector<std::string> choices;  // a Choice's values
};

// Every property of the object's kind, in the panel's order: those the file
// sets with their values, the others with their defaults; keys of the file
// the kind does not know follow, as text.
std::vector<PropertyRow> propertyRows(const design::FormDesign& model, const std::string& name, bool report);

}  // namespace host::ui
