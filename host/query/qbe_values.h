// How queries compare host values: in the host's order (numbers by value
// whatever their kind, text by the host's collation or, under the case
// setting, by folded text), and the keys that make example elements equal.
#pragma once

#include <optional>
#include <string>

#include "host/core/value.h"
#include "host/data/structure.h"

namespace host::query {

// <0, 0 or >0; nullopt when the two kinds do not compare (a date with a
// number, a blank with anything).
std::optional<int> compareValues(const Value& a, const Value& b, bool ignoreCase);

// The order of an answer's rows: blanks first, then by compareValues, then
// kinds that do not compare by their kind.
int orderValues(const Value& a, const Value& b, bool ignoreCase);

// A text that two values share exactly when an example element makes them
// equal (12 in a SmallInt field and 12.0 in a number field alike); nullopt
// for a blank, which joins nothing.
std::optional<std::string> elementKey(const Value& v, bool ignoreCase);

// The bytes a value takes where an evaluator holds it (its limits count them).
inline std::size_t heldBytes(const Value& v) { return sizeof(Value) + (v.isString() ? v.asString().capacity() : 0); }
inline std::size_t heldBytes(const data::Record& r) {
    std::size_t n = sizeof(data::Record);
    for (const Value& v : r) n += heldBytes(v);
    return n;
}

inline bool isBlankValue(const Value& v) { return v.isBlank() || (v.isString() && v.asString().empty()); }

}  // namespace host::query
