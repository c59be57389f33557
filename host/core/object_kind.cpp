// The one table of object kinds that form files, report files and the
// designer share.
#include "host/core/object_kind.h"

#include "host/core/text.h"

namespace host {

namespace {

// Answers questions about an object kind by searching one constant table, whose rows tie a kind to
// its file name and to two flags. Lookups by kind go through rowOf; the lookup by name scans the
// rows itself. A kind without a row is named "?" and held by neither forms nor reports, so a new
// enumerator needs a row too.
struct KindRow {
    ObjectKind kind;
    const char* name;
    bool forms;
    bool reports;
};

// Rows may stand in any order, because the searches compare kinds or names and never index by the
// enumerator's value.
const KindRow kKinds[] = {
    {ObjectKind::Form, "form", true, false},          {ObjectKind::Page, "page", true, false},
    {ObjectKind::Text, "text", true, true},           {ObjectKind::Box, "box", true, true},
    {ObjectKind::Line, "line", true, true},           {ObjectKind::Field, "field", true, true},
    {ObjectKind::DropDown, "dropdown", true, false},  {ObjectKind::List, "list", true, false},
    {ObjectKind::Button, "button", true, false},      {ObjectKind::CheckBox, "checkbox", true, false},
    {ObjectKind::TableFrame, "tableframe", true, false}, {ObjectKind::Header, "header", true, false},
    {ObjectKind::Record, "record", true, false},      {ObjectKind::Computed, "computed", false, true},
    {ObjectKind::Aggregate, "aggregate", false, true},
};

const KindRow* rowOf(ObjectKind k) {
    for (auto& row : kKinds)
        if (row.kind == k) return &row;
    return nullptr;
}

}  // namespace

const char* objectKindName(ObjectKind k) {
    const KindRow* row = rowOf(k);
    return row ? row->name : "?";
}

std::optional<ObjectKind> objectKindFromName(const std::string& name) {
    for (auto& row : kKinds)
        if (textEquals(name, row.name, true)) return row.kind;
    return std::nullopt;
}

bool formsHold(ObjectKind k) {
    const KindRow* row = rowOf(k);
    // The null test must come first: it turns a missing row into false.
    return row && row->forms;
}

bool reportsHold(ObjectKind k) {
    const KindRow* row = rowOf(k);
    return row && row->reports;
}

}  // namespace host
