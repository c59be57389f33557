// A table's structure: its fields in order, with the host's type codes, and
// its key fields.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"

namespace host::data {

// A field type code: "A<width>" alpha (1..255), "N" number, "S" SmallInt,
// "I" LongInt, "D" date, "T" time, "L" logical, "M" memo (text of any
// length); "N<decimals>" a number shown with that many decimals (0..15),
// as a query's computed average is. Letter case of the code is ignored
// when parsing.
inline constexpr int kMaxShownDecimals = 15;

struct FieldType {
    char code = 'A';  // upper case: A N S I D T L M
    int width = 0;    // alpha width in characters, 0 for the other codes
    // N: the decimals its values are shown with where the table's file sets
    // them (a dBASE N(6,2) shows 18.90); -1: as many as each value has.
    int decimals = -1;
    static std::optional<FieldType> parse(const std::string& text);
    bool isNumber() const { return code == 'N' || code == 'S' || code == 'I'; }
    std::string text() const;  // "A40", "N", ...: the code, a number's decimals aside
    // As a table file keeps it: a number with set decimals as "N2".
    std::string storedText() const;
};

struct FieldDef {
    std::string name;
    FieldType type;
};

struct Structure {
    std::vector<FieldDef> fields;
    std::vector<std::string> key;  // key field names, leading fields first; empty when unkeyed

    // Index of a field by name, letter case ignored; nullopt when the table has none.
    std::optional<int> fieldIndex(const std::string& name) const;
    bool keyed() const { return !key.empty(); }
};

// One record: a value per field, in structure order.
using Record = std::vector<Value>;

// Checks that a value fits a field: its kind matches the type (blank always
// fits; text fits an alpha field up to its width in characters; whole
// numbers fit N, S and I within their range). Fails with the reason when not.
Result<> checkFits(const FieldDef& field, const Value& v);

// Turns a value into the field's kind where the host would (text "12" into
// a SmallInt field, a SmallInt into N, ...); nullopt when it does not convert.
std::optional<Value> coerceTo(const FieldDef& field, const Value& v);

}  // namespace host::data
