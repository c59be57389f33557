// The host's values: SmallInt, LongInt, Number, Logical, String, Date, Time,
// and the two non-values: blank (a field or result with nothing in it) and
// undefined (an operation that could not give a value at all).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace host {

using SmallInt = std::int16_t;
using LongInt = std::int32_t;

struct Date {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    bool operator==(const Date&) const = default;
};

// A day of the host's calendar: years 1 to 9999, Gregorian months and leap
// years. Takes wide numbers, so that a script's integer is checked before it
// is narrowed into a Date.
bool isValidDate(std::int64_t year, std::int64_t month, std::int64_t day);
inline bool isValidDate(const Date& d) { return isValidDate(d.year, d.month, d.day); }

struct TimeOfDay {
    int hours = 0;    // 0..23
    int minutes = 0;  // 0..59
    int seconds = 0;  // 0..59
    bool operator==(const TimeOfDay&) const = default;
};

struct Blank {
    bool operator==(const Blank&) const = default;
};
struct Undefined {
    bool operator==(const Undefined&) const = default;
};

class Value {
public:
    enum class Kind { Blank, Undefined, Logical, SmallInt, LongInt, Number, String, Date, Time };

    Value() = default;  // blank
    static Value blank() { return Value(); }
    static Value undefined() { return Value(Undefined{}); }
    Value(bool b) : v_(b) {}
    Value(SmallInt i) : v_(i) {}
    Value(LongInt i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Date d) : v_(d) {}
    Value(TimeOfDay t) : v_(t) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isBlank() const { return kind() == Kind::Blank; }
    bool isUndefined() const { return kind() == Kind::Undefined; }
    bool isLogical() const { return kind() == Kind::Logical; }
    bool isString() const { return kind() == Kind::String; }

    bool asLogical() const { return std::get<bool>(v_); }
    SmallInt asSmallInt() const { return std::get<SmallInt>(v_); }
    LongInt asLongInt() const { return std::get<LongInt>(v_); }
    double asNumber() const { return std::get<double>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    Date asDate() const { return std::get<Date>(v_); }
    TimeOfDay asTime() const { return std::get<TimeOfDay>(v_); }

    bool operator==(const Value&) const = default;

private:
    explicit Value(Undefined u) : v_(u) {}
    std::variant<Blank, Undefined, bool, SmallInt, LongInt, double, std::string, Date, TimeOfDay> v_;
};

// Conversions with the host's rules. A conversion that does not apply gives
// nullopt: the caller tests it, nothing wraps around.
//
// Text to SmallInt: optional sign and decimal digits, blanks around trimmed,
// within -32768..32767. Numbers convert when whole and in range.
std::optional<SmallInt> toSmallInt(const Value& v);
std::optional<LongInt> toLongInt(const Value& v);
// A number's value, whatever its width (SmallInt, LongInt, Number); nullopt
// for every other kind, texts included.
std::optional<double> numberOf(const Value& v);

// The host's logical negation: a Logical is negated, blank counts as False
// (its negation is True), every other value, undefined included, gives
// undefined, which is not True.
Value logicalNot(const Value& v);

// True only for the Logical True.
inline bool isTrue(const Value& v) { return v.isLogical() && v.asLogical(); }

// A value as plain text, independent of display formats: Logicals as
// "True"/"False", numbers in decimal, dates as YYYY-MM-DD, times as HH:MM:SS,
// blank and undefined as "".
std::string plainText(const Value& v);

// A number with exactly `decimals` decimals ("18.90"), rounded; never "-0.00".
std::string fixedText(double d, int decimals);
// The decimals of a number as plainText writes it (1 for 18.90; 0 for a
// whole number, one written with an exponent, or a value that is no number).
int decimalsOf(const Value& v);

}  // namespace host
