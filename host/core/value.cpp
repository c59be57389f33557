// The host's values: their conversions between the number types (range checked,
// never wrapped), their plain text, and the Logical's negation.
#include "host/core/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host/core/text.h"

namespace host {

bool isValidDate(std::int64_t year, std::int64_t month, std::int64_t day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month is range-checked here before it indexes kDays below; a month of 0 or 13 would read
    // outside the table.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    // Century years are leap only when 400 divides them: 1900 gives February 28 days, 2000 gives
    // it 29.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

namespace {

// Optional sign, then decimal digits only; nullopt otherwise or when the
// value leaves [lo, hi]. Digits are accumulated with a cap, so a long run of
// digits can't overflow.
std::optional<long long> parseWhole(const std::string& raw, long long lo, long long hi) {
    std::string s = trim(raw);
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    // A lone "+" or "-" has no digits and is refused, not read as 0.
    if (i == s.size()) return std::nullopt;
    long long n = 0;
    // For SmallInt the cap is max(32768, 32767) + 1 = 32769. It must let 32768 through, because
    // the sign is applied only after the loop: "-32768" is in range, while "32768" passes the cap
    // and fails the range check at the end.
    const long long cap = std::max(-lo, hi) + 1;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > cap) return std::nullopt;
    }
    if (negative) n = -n;
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

// The shared path of toSmallInt and toLongInt. Integer and Number kinds leave their value in n for
// the range check at the end; texts go to parseWhole, which checks the range itself; other kinds,
// Logical and blank included, give nullopt.
std::optional<long long> toWhole(const Value& v, long long lo, long long hi) {
    long long n = 0;
    switch (v.kind()) {
        case Value::Kind::SmallInt: n = v.asSmallInt(); break;
        case Value::Kind::LongInt: n = v.asLongInt(); break;
        case Value::Kind::Number: {
            double d = v.asNumber();
            // Infinity equals its own floor, so isfinite has to rule it out; 12.0 goes on, 12.5
            // stops here.
            if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
            // The bounds are compared as doubles before the cast, since casting a double that
            // doesn't fit the integer type is undefined behaviour.
            if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return std::nullopt;
            n = static_cast<long long>(d);
            break;
        }
        case Value::Kind::String: return parseWhole(v.asString(), lo, hi);
        default: return std::nullopt;
    }
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

std::string two(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string numberText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return "0";  // also -0
    char buf[400];
    // Without a precision, to_chars writes the fewest digits that read back as the same double, so
    // 18.9 gives "18.9"; the fixed format keeps exponents out. The largest double takes 309
    // digits, which the buffer holds.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc()) return std::to_string(d);
    return std::string(buf, r.ptr);
}

}  // namespace

std::optional<SmallInt> toSmallInt(const Value& v) {
    auto n = toWhole(v, std::numeric_limits<SmallInt>::min(), std::numeric_limits<SmallInt>::max());
    if (!n) return std::nullopt;
    // Narrowing loses nothing, as toWhole has already kept n within SmallInt's limits: a LongInt
    // of 40000 gave nullopt above.
    return static_cast<SmallInt>(*n);
}

std::optional<LongInt> toLongInt(const Value& v) {
    auto n = toWhole(v, std::numeric_limits<LongInt>::min(), std::numeric_limits<LongInt>::max());
    if (!n) return std::nullopt;
    return static_cast<LongInt>(*n);
}

std::optional<double> numberOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::SmallInt: return v.asSmallInt();
        case Value::Kind::LongInt: return v.asLongInt();
        case Value::Kind::Number: return v.asNumber();
        default: return std::nullopt;
    }
}

Value logicalNot(const Value& v) {
    if (v.isLogical()) return Value(!v.asLogical());
    if (v.isBlank()) return Value(true);
    return Value::undefined();
}

int decimalsOf(const Value& v) {
    if (!numberOf(v)) return 0;
    // As the value is written: 15 significant digits, a whole number bare.
    const std::string s = plainText(v);
    auto dot = s.find('.');
    if (dot == std::string::npos || s.find_first_of("eE") != std::string::npos) return 0;
    // For 18.9 the text is "18.9": size 4, dot at index 2, so 4 - 2 - 1 = 1.
    return static_cast<int>(s.size() - dot - 1);
}

std::string fixedText(double d, int decimals) {
    char buf[64];
    std::string s;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, decimals);
    // to_chars reports an error when the text outgrows buf; infinities and NaN convert without
    // one, so isfinite sends them to the other branch.
    if (ec == std::errc() && std::isfinite(d)) {
        s.assign(buf, end);
    } else {  // very large numbers, many decimals, not a number
        // The first call only measures; the second writes into the string resized to fit, its
        // terminator landing on the string's own. A negative (error) length becomes 0.
        int n = std::snprintf(nullptr, 0, "%.*f", decimals, d);
        s.resize(static_cast<std::size_t>(std::max(n, 0)));
        std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, d);
    }
    // -0.001 with 2 decimals comes out as "-0.00": nothing but "-", "0" and "." in it, so the sign
    // goes. "-0.01" holds a 1 and keeps its sign.
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.00"
    return s;
}

std::string plainText(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Blank:
        case Value::Kind::Undefined: return "";
        case Value::Kind::Logical: return v.asLogical() ? "True" : "False";
        case Value::Kind::SmallInt: return std::to_string(v.asSmallInt());
        case Value::Kind::LongInt: return std::to_string(v.asLongInt());
        case Value::Kind::Number: return numberText(v.asNumber());
        case Value::Kind::String: return v.asString();
        case Value::Kind::Date: {
            Date d = v.asDate();
            char buf[32];
            // Zero padding keeps the width fixed: year 7, month 3, day 5 gives "0007-03-05".
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
            return buf;
        }
        case Value::Kind::Time: {
            TimeOfDay t = v.asTime();
            return two(t.hours) + ":" + two(t.minutes) + ":" + two(t.seconds);
        }
    }
    return "";
}

}  // namespace host
