// Comparisons of host values for query criteria, answer order and example elements.
#include "host/query/qbe_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "host/core/text.h"

namespace host::query {

namespace {

std::optional<double> numberOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::SmallInt: return v.asSmallInt();
        case Value::Kind::LongInt: return v.asLongInt();
        case Value::Kind::Number: return v.asNumber();
        default: return std::nullopt;
    }
}

template <class T>
int three(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareText(const std::string& a, const std::string& b, bool ignoreCase) {
    const std::string fa = foldCase(a), fb = foldCase(b);
    if (int c = fa.compare(fb)) return c < 0 ? -1 : 1;
    if (ignoreCase) return 0;
    return three(a, b);
}

}  // namespace

std::optional<int> compareValues(const Value& a, const Value& b, bool ignoreCase) {
    if (isBlankValue(a) || isBlankValue(b)) return std::nullopt;
    auto na = numberOf(a), nb = numberOf(b);
    if (na && nb) return three(*na, *nb);
    if (a.kind() != b.kind()) return std::nullopt;
    switch (a.kind()) {
        case Value::Kind::String: return compareText(a.asString(), b.asString(), ignoreCase);
        case Value::Kind::Logical: return three(a.asLogical(), b.asLogical());
        case Value::Kind::Date: {
            const Date x = a.asDate(), y = b.asDate();
            return three(std::tuple(x.year, x.month, x.day), std::tuple(y.year, y.month, y.day));
        }
        case Value::Kind::Time: {
            const TimeOfDay x = a.asTime(), y = b.asTime();
            return three(std::tuple(x.hours, x.minutes, x.seconds), std::tuple(y.hours, y.minutes, y.seconds));
        }
        default: return std::nullopt;
    }
}

int orderValues(const Value& a, const Value& b, bool ignoreCase) {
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
    const bool ba = isBlankValue(a), bb = isBlankValue(b);
    if (ba || bb) return ba == bb ? 0 : (ba ? -1 : 1);
    if (auto c = compareValues(a, b, ignoreCase)) return *c;
    return three(static_cast<int>(a.kind()), static_cast<int>(b.kind()));
}

std::optional<std::string> elementKey(const Value& v, bool ignoreCase) {
    if (isBlankValue(v)) return std::nullopt;
    if (auto n = numberOf(v)) {
        char buf[40];
        buf[0] = 'n';
        // Whole numbers (keys, the usual case) the quick way; both ways give
        // the same text for the same number.
        if (*n == std::floor(*n) && std::fabs(*n) < 1e15) {
            auto [end, ec] = std::to_chars(buf + 1, buf + sizeof buf, static_cast<long long>(*n));
            return std::string(buf, end);
        }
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
