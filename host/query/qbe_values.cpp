// Comparisons of host values for query criteria, answer order and example elements.
#include "host/query/qbe_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/core/text.h"
#include "host/data/aggregate.h"

namespace host::query {

namespace {

// Needs only operator<, so the same three-way test serves doubles, integers and bools (false
// before true).
template <class T>
int three(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::optional<int> compareValues(const Value& a, const Value& b, bool ignoreCase) {
    // An empty string counts as blank here too, so it gives no result even against another string.
    if (isBlankValue(a) || isBlankValue(b)) return std::nullopt;
    return data::compareLikeValues(a, b, ignoreCase);
}

int orderValues(const Value& a, const Value& b, bool ignoreCase) {
    // Equal kinds of these types skip the general comparison. Strings, dates and times leave the
    // switch and go on below, where text takes ignoreCase into account.
    if (a.kind() == b.kind()) {  // the usual case: one column's values
        switch (a.kind()) {
            case Value::Kind::Number: return three(a.asNumber(), b.asNumber());
            case Value::Kind::LongInt: return three(a.asLongInt(), b.asLongInt());
            case Value::Kind::SmallInt: return three(a.asSmallInt(), b.asSmallInt());
            case Value::Kind::Logical: return three(a.asLogical(), b.asLogical());
            case Value::Kind::Blank: return 0;
            default: break;
        }
    }
    // A Blank and an empty string differ in kind but tie here, so this test must come before the
    // fallback on kinds.
    const bool ba = isBlankValue(a), bb = isBlankValue(b);
    if (ba || bb) return ba == bb ? 0 : (ba ? -1 : 1);
    if (auto c = compareValues(a, b, ignoreCase)) return *c;
    // Without this fallback a date and a number would have no order, and a sort needs one for
    // every pair.
    return three(static_cast<int>(a.kind()), static_cast<int>(b.kind()));
}

// The first letter keeps kinds apart: the number 12 gives "n12" and the text "12" gives "s12", so
// they never join.
std::optional<std::string> elementKey(const Value& v, bool ignoreCase) {
    if (isBlankValue(v)) return std::nullopt;
    if (auto n = numberOf(v)) {
        char buf[40];
        buf[0] = 'n';
        // Whole numbers (keys, the usual case) the quick way; both ways give
        // the same text for the same number.
        if (*n == std::floor(*n) && std::fabs(*n) < 1e15) {
            // The bound of 1e15 keeps the cast within long long. 12.0 becomes "n12", and negative
            // zero becomes "n0" like zero.
            auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf, static_cast<long long>(*n));
            return std::string(buf, end);
        }
        // Seventeen significant digits tell any two different doubles apart, and the longest such
        // text fits well within buf.
        std::snprintf(buf + 1, sizeof buf - 1, "%.17g", *n);
        return std::string(buf);
    }
    switch (v.kind()) {
        case Value::Kind::String: return "s" + (ignoreCase ? foldCase(v.asString()) : v.asString());
        case Value::Kind::Logical: return std::string(v.asLogical() ? "lT" : "lF");
        case Value::Kind::Date: return "d" + plainText(v);
        case Value::Kind::Time: return "t" + plainText(v);
        default: return std::nullopt;
    }
}

}  // namespace host::query
