// The accumulators of Sum, Count, Avg, Min and Max, with sums kept to a
// Number's 15 digits so that amounts of two decimals add up to two decimals.
#include "host/data/aggregate.h"

#include <charconv>
#include <cmath>
#include <tuple>

#include "host/core/text.h"

namespace host::data {

namespace {

// A Number holds 15 significant digits. Sums and averages are given to that
// precision, so that amounts of two decimals add up to an amount of two
// decimals (22288.39), not to its nearest binary neighbour's exact text
// (22288.389999999999). A whole number is exact as it is, to 16 digits.
constexpr int kNumberDigits = 15;

double toNumberDigits(double x) {
    if (!std::isfinite(x) || x == std::trunc(x)) return x;
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::general, kNumberDigits);
    // Starts as the unrounded value, which stays the answer if reading the text back fails. 0.1 +
    // 0.2, stored as 0.30000000000000004, comes back as 0.3.
    double rounded = x;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

template <class T>
int cmp(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// Kinds that share a rank can be compared with each other; the number itself is the sorting place
// between kinds. The three number types share one, so a SmallInt 5 equals a Number 5.
int rank(Value::Kind k) {
    switch (k) {
        case Value::Kind::Blank:
        case Value::Kind::Undefined: return 0;
        case Value::Kind::Logical: return 1;
        case Value::Kind::SmallInt:
        case Value::Kind::LongInt:
        case Value::Kind::Number: return 2;
        case Value::Kind::String: return 3;
        case Value::Kind::Date: return 4;
        case Value::Kind::Time: return 5;
    }
    return 6;
}

}  // namespace

std::optional<AggregateKind> aggregateFromName(const std::string& name) {
    // Names come from aggregateName, so the spelling lives in one place. A new kind must be added
    // to this list as well, or its name won't be found.
    for (AggregateKind k : {AggregateKind::Sum, AggregateKind::Count, AggregateKind::Avg, AggregateKind::Min,
                            AggregateKind::Max})
        if (textEquals(name, aggregateName(k), true)) return k;
    return std::nullopt;
}

const char* aggregateName(AggregateKind k) {
    switch (k) {
        case AggregateKind::Sum: return "Sum";
        case AggregateKind::Count: return "Count";
        case AggregateKind::Avg: return "Avg";
        case AggregateKind::Min: return "Min";
        case AggregateKind::Max: return "Max";
    }
    return "";
}

std::optional<int> compareLikeValues(const Value& a, const Value& b, bool ignoreCase) {
    const int r = rank(a.kind());
    if (r != rank(b.kind())) return std::nullopt;
    switch (r) {
        case 1: return cmp(a.asLogical(), b.asLogical());
        // numberOf can't be empty here: rank 2 holds exactly the kinds it converts.
        case 2: return cmp(*numberOf(a), *numberOf(b));
        case 3: {
            if (int c = foldCase(a.asString()).compare(foldCase(b.asString()))) return c < 0 ? -1 : 1;
            if (ignoreCase) return 0;
            // Reached only when the folded texts are equal. "abc" then follows "ABC", as
            // lower-case letters have the higher byte values.
            int c = a.asString().compare(b.asString());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        case 4: {
            Date x = a.asDate(), y = b.asDate();
            return cmp(std::tuple(x.year, x.month, x.day), std::tuple(y.year, y.month, y.day));
        }
        case 5: {
            TimeOfDay x = a.asTime(), y = b.asTime();
            return cmp(std::tuple(x.hours, x.minutes, x.seconds), std::tuple(y.hours, y.minutes, y.seconds));
        }
        default: return std::nullopt;
    }
}

int compareValues(const Value& a, const Value& b) {
    const int ra = rank(a.kind()), rb = rank(b.kind());
    // The text "5" sorts after the Number 900, because texts rank above numbers.
    if (ra != rb) return cmp(ra, rb);
    return compareLikeValues(a, b).value_or(0);  // blank and undefined are equal
}

void Accumulator::add(const Value& v) {
    if (v.isBlank() || v.isUndefined()) return;
    if (options_.emptyTextIsBlank && v.isString() && v.asString().empty()) return;
    ++count_;
    if (auto n = numberOf(v)) sumNumber(*n);
    if (!options_.minMax) return;
    auto order = [&](const Value& a, const Value& b) { return options_.order ? options_.order(a, b) : compareValues(a, b); };
    if (min_.isBlank() || order(v, min_) < 0) min_ = v;
    if (max_.isBlank() || order(v, max_) > 0) max_ = v;
}

void Accumulator::sumNumber(double n) {
    ++numbers_;
    // Compensated (Neumaier): what each addition rounds away is kept apart
    // and added at the end, so that a long column sums as exactly as a
    // short one.
    const double t = sum_ + n;
    if (std::isfinite(t)) lost_ += std::fabs(sum_) >= std::fabs(n) ? (sum_ - t) + n : (n - t) + sum_;
    sum_ = t;
}

void Accumulator::addNumber(double n) {
    ++count_;
    sumNumber(n);
}

Value Accumulator::result(AggregateKind k) const {
    switch (k) {
        case AggregateKind::Count: return Value(static_cast<LongInt>(count_));
        case AggregateKind::Sum: return numbers_ || options_.zeroSum ? Value(toNumberDigits(sum_ + lost_)) : Value();
        case AggregateKind::Avg:
            // Divides by the numbers added, not by count_: 10, "x" and 20 give a Count of 3 but an
            // Avg of 15. With no numbers the blank avoids a division by zero.
            return numbers_ ? Value(toNumberDigits((sum_ + lost_) / static_cast<double>(numbers_))) : Value();
        case AggregateKind::Min: return min_;
        case AggregateKind::Max: return max_;
    }
    return Value();
}

}  // namespace host::data
