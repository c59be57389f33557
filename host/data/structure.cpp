// A table's structure: field type codes read and written, and whether a value
// fits a field (or can be made to), with the reason when it cannot.
#include "host/data/structure.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <limits>

#include "host/core/text.h"

namespace host::data {

namespace {

// Translates field type codes to FieldType and back, finds fields by name and judges values
// against a field. coerceTo() is the lenient step that turns a value into the field's kind;
// checkFits() is the strict one that says whether it can be stored, and why not. Converting does
// not test everything, an alpha width for one, so a converted value still needs the check. The
// parsing helpers take a whole string or nothing, and report failure as nullopt. No state is kept
// between calls.
bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// 23:59:59 is the last time accepted; 24:00:00 and a leap second of 60 are refused.
bool validTime(const TimeOfDay& t) {
    return t.hours >= 0 && t.hours <= 23 && t.minutes >= 0 && t.minutes <= 59 && t.seconds >= 0 &&
           t.seconds <= 59;
}

std::optional<int> number(std::string_view s) {
    // from_chars would accept a minus sign, so the digits are tested first; a number too large for
    // int still fails below.
    if (!isDigits(s)) return std::nullopt;
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// "YYYY-MM-DD"
std::optional<Date> parseDate(std::string_view s) {
    // The length is tested before s[4] and s[7] are read, and fixes where the parts lie:
    // "2024-02-05" gives 2024, 2 and 5, while "2024-2-5" is refused for having 8 characters.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    auto y = number(s.substr(0, 4)), m = number(s.substr(5, 2)), d = number(s.substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    Date date{*y, *m, *d};
    if (!isValidDate(date)) return std::nullopt;
    return date;
}

// "HH:MM" or "HH:MM:SS"
std::optional<TimeOfDay> parseTime(std::string_view s) {
    if ((s.size() != 5 && s.size() != 8) || s[2] != ':' || (s.size() == 8 && s[5] != ':')) return std::nullopt;
    auto h = number(s.substr(0, 2)), m = number(s.substr(3, 2));
    // Without seconds the time starts the minute: "09:30" gives 9, 30 and 0.
    auto sec = s.size() == 8 ? number(s.substr(6, 2)) : std::optional<int>(0);
    if (!h || !m || !sec) return std::nullopt;
    TimeOfDay t{*h, *m, *sec};
    if (!validTime(t)) return std::nullopt;
    return t;
}

std::optional<double> parseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // from_chars accepts a leading minus but no plus. A "+" alone leaves nothing to read and fails
    // below.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "12kg" fails. from_chars also reads "inf" and "nan",
    // which the finiteness test turns away.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool wholeInRange(const Value& v, double lo, double hi) {
    // A real with no fraction counts as whole: for a SmallInt 32767.0 passes, 32767.5 fails on the
    // floor test and 32768 on the range.
    auto d = numberOf(v);
    return d && std::isfinite(*d) && std::floor(*d) == *d && *d >= lo && *d <= hi;
}

}  // namespace

std::optional<FieldType> FieldType::parse(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string_view rest = std::string_view(text).substr(1);
    if (c == 'A') {
        // At most three digits, leading zeros included: "A40" and "A040" both give width 40, while
        // "A", "A0", "A256" and "A0040" are refused.
        if (!isDigits(rest) || rest.size() > 3) return std::nullopt;
        auto w = number(rest);
        if (!w || *w < 1 || *w > 255) return std::nullopt;
        return FieldType{'A', *w};
    }
    // A bare "N" skips this block and keeps decimals at -1. "N2" gives 2, and "N16" is refused as
    // above kMaxShownDecimals.
    if (c == 'N' && !rest.empty()) {
        if (!isDigits(rest) || rest.size() > 2) return std::nullopt;
        auto d = number(rest);
        if (!d || *d > kMaxShownDecimals) return std::nullopt;
        return FieldType{'N', 0, *d};
    }
    // Only A and N take a number after the letter, so "S5" is refused here.
    if (!rest.empty()) return std::nullopt;
    switch (c) {
        case 'N': case 'S': case 'I': case 'D': case 'T': case 'L': case 'M': return FieldType{c, 0};
        default: return std::nullopt;
    }
}

std::string FieldType::text() const {
    // Decimals are dropped here: a field parsed from "N2" gives "N", which parses back with
    // decimals at -1. Use storedText() where they must survive.
    if (code == 'A') return "A" + std::to_string(width);
    return std::string(1, code);
}

std::string FieldType::storedText() const {
    // decimals is a plain member that can be set without parse(). The cap keeps the text within
    // what parse() accepts: 20 is written as "N15".
    if (code == 'N' && decimals >= 0) return "N" + std::to_string(std::min(decimals, kMaxShownDecimals));
    return text();
}

std::optional<int> Structure::fieldIndex(const std::string& name) const {
    // A name as the structure spells it is found by byte comparisons alone
    // (a scan asks for the same names on every record); no two names of a
    // structure differ in letter case only.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name) return static_cast<int>(i);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (textEquals(fields[i].name, name, true)) return static_cast<int>(i);
    return std::nullopt;
}

Result<> checkFits(const FieldDef& field, const Value& v) {
    // Tested before the type, so a blank fits even a field whose code is unknown.
    if (v.isBlank()) return {};
    const std::string& name = field.name;
    if (v.isUndefined()) return fail("an undefined value can't be stored in the field " + name);
    switch (field.type.code) {
        case 'A': {
            if (!v.isString()) return fail("the field " + name + " holds text");
            // Comes before the count, so that characters are counted only in well-formed text; the
            // width is in characters, not bytes.
            if (!isValidUtf8(v.asString())) return fail("the text for the field " + name + " is not valid UTF-8");
            long n = Size(v.asString());
            if (n > field.type.width)
                return fail("the text is " + std::to_string(n) + " characters long; the field " + name + " holds " +
                            std::to_string(field.type.width));
            return {};
        }
        case 'M':
            if (!v.isString()) return fail("the field " + name + " holds text");
            if (!isValidUtf8(v.asString())) return fail("the text for the field " + name + " is not valid UTF-8");
            return {};
        case 'N': {
            auto d = numberOf(v);
            if (!d || !std::isfinite(*d)) return fail("the field " + name + " holds a number");
            return {};
        }
        case 'S':
            if (!wholeInRange(v, -32768, 32767)) return fail("the field " + name + " holds a whole number from -32768 to 32767");
            return {};
        case 'I':
            if (!wholeInRange(v, std::numeric_limits<LongInt>::min(), std::numeric_limits<LongInt>::max()))
                return fail("the field " + name + " holds a whole number from -2147483648 to 2147483647");
            return {};
        case 'D':
            if (v.kind() != Value::Kind::Date || !isValidDate(v.asDate())) return fail("the field " + name + " holds a date");
            return {};
        case 'T':
            if (v.kind() != Value::Kind::Time || !validTime(v.asTime()))
                return fail("the field " + name + " holds a time of day");
            return {};
        case 'L':
            if (!v.isLogical()) return fail("the field " + name + " holds True or False");
            return {};
        default: return fail("the field " + name + " has an unknown type");
    }
}

std::optional<Value> coerceTo(const FieldDef& field, const Value& v) {
    if (v.isBlank()) return v;
    if (v.isUndefined()) return std::nullopt;
    // Empty text becomes Value() for every field type, alpha and memo included. Text of spaces
    // alone is not caught here: in a number field it is trimmed to nothing and does not convert.
    if (v.isString() && v.asString().empty()) return Value();
    switch (field.type.code) {
        case 'A':
        case 'M':
            // Text passes at any length: 50 characters for an A40 field come back whole, and it is
            // checkFits() that refuses them.
            if (v.isString()) return v;
            return Value(plainText(v));
        case 'N': {
            if (auto d = numberOf(v)) return Value(*d);
            if (v.isString()) {
                // The text must be a number throughout, with a point for the decimals: "12.5"
                // converts, "12,5" does not, as the comma stops the reading.
                if (auto d = parseNumber(trim(v.asString()))) return Value(*d);
            }
            return std::nullopt;
        }
        case 'S':
            if (auto s = toSmallInt(v)) return Value(*s);
            return std::nullopt;
        case 'I':
            if (auto l = toLongInt(v)) return Value(*l);
            return std::nullopt;
        case 'D':
            if (v.kind() == Value::Kind::Date) return v;
            if (v.isString()) {
                if (auto d = parseDate(trim(v.asString()))) return Value(*d);
            }
            return std::nullopt;
        case 'T':
            if (v.kind() == Value::Kind::Time) return v;
            if (v.isString()) {
                if (auto t = parseTime(trim(v.asString()))) return Value(*t);
            }
            return std::nullopt;
        case 'L':
            if (v.isLogical()) return v;
            if (v.isString()) {
                std::string t = trim(v.asString());
                // Only these two words convert, in any letter case; "1" or "yes" gives nullopt,
                // and so does a number.
                if (textEquals(t, "true", true)) return Value(true);
                if (textEquals(t, "false", true)) return Value(false);
            }
            return std::nullopt;
        // With an unknown code only blanks and empty text get through, both dealt with before the
        // switch.
        default: return std::nullopt;
    }
}

}  // namespace host::data
