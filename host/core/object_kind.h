// The kinds of object that form and report files place on a page, in one
// table: each kind's name as files write it, and whether forms, reports or
// both hold it. A file names a kind in any case ("Text" is "text").
#pragma once

#include <optional>
#include <string>

namespace host {

enum class ObjectKind {
    Form, Page, Text, Box, Line, Field, DropDown, List, Button, CheckBox, TableFrame, Header, Record,
    Computed, Aggregate,
};

// The kind's name as files write it ("tableframe").
const char* objectKindName(ObjectKind k);
// The kind a file's name stands for, in any case; none for a name the table lacks.
std::optional<ObjectKind> objectKindFromName(const std::string& name);
// Whether a form, and whether a report, holds objects of the kind.
bool formsHold(ObjectKind k);
bool reportsHold(ObjectKind k);

}  // namespace host
