// Display formats: named specifications for dates, times and Logicals, and
// the host's default format of each kind, which StrVal uses.
//
// A specification is a comma-separated list of items (blanks around an item
// are ignored). Every item starts with the letter of the kind, the same in
// all items: 'd' date, 't' time, 'l' logical; the codes of the kind follow.
//   Date:    d<n> day:   d1 without leading zero ("7"), d2 two digits ("07")
//            m<n> month: m1 without leading zero, m2 two digits, m3 short
//                        English name ("Mar"), m4 full name ("March")
//            y<n> year:  y1 two digits ("24"), y2 as it is ("2024", "987"),
//                        y3 four digits ("2024", "0987")
//   Time:    h<n> hours, m<n> minutes, s<n> seconds: 1 without leading
//            zero, 2 two digits. na(TEXT) and np(TEXT) give the texts after
//            morning (0..11) and afternoon (12..23) hours. When neither is
//            given, or both are empty, the hours count 0..23; otherwise the
//            clock counts 12, 1, ..., 11 and the text of the half of the day
//            follows the layout directly (give it a leading blank: na( am)).
//   Logical: t("TEXT") the text for True, f("TEXT") for False (the quotes
//            are required; \" and \\ inside stand for " and \).
//   Dates and times: o(LAYOUT) the layout. In it %d %m %y (dates) or
//            %h %m %s (times) stand for the parts, %% for %, every other
//            character for itself. Without o() the parts with a code follow
//            in the order of their codes (all parts when none has one),
//            separated by "." (dates) or ":" (times).
// Letters are lower case; blanks between items are ignored.
// A part without its code gets the two-digit form (y3 for the year). The
// text of o(), na() and np() runs to the first ")", or is given in quotes.
// Refused (FormatAdd gives false, parse fails with the reason): an empty
// specification, an empty item, an unknown kind letter or code, a code
// without its digit or with an unknown one, a code given twice, items of
// different kinds, a "(" without its ")", lt/lf text without quotes, and
// anything after the ")".
//
// Examples: "dd1m1y3o(%d.%m.%y)" gives 7.3.2024; "tna(),tnp(),th2m2s2o(%h:%m:%s)"
// gives 09:05:07 and 21:05:07; "lt(\"ja\"),lf(\"nein\")" gives ja and nein;
// "tna( am),tnp( pm),th1m2o(%h:%m)" gives "9:05 pm" for 21:05.
//
// The host starts with three built-in formats, the initial defaults:
//   "StdDate"    dd2m2y3o(%d.%m.%y)        07.03.2024 (day.month.year)
//   "StdTime"    th2m2s2o(%h:%m:%s)        09:05:07 (24-hour)
//   "StdLogical" lt("True"),lf("False")
// FormatAdd of a new name adds it; of a user's existing name replaces its
// specification; of a built-in name is refused (false).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/core/result.h"
#include "host/core/value.h"

namespace host {

// A parsed specification.
struct FormatSpec {
    enum class Kind { Date, Time, Logical };
    Kind kind = Kind::Date;
    int day = 2, month = 2, year = 3;           // digits of d, m, y
    int hours = 2, minutes = 2, seconds = 2;    // digits of h, m, s
    std::string layout;                         // o(...) or the one made from the code order
    std::string morning, afternoon;             // na(), np()
    bool twelveHour = false;                    // na() or np() not empty
    std::string trueText = "True", falseText = "False";
};

class Formats {
public:
    Formats();  // the host's initial defaults: StdDate, StdTime, StdLogical (above)
    ~Formats();
    Formats(Formats&&) noexcept;
    Formats& operator=(Formats&&) noexcept;

    bool FormatExist(const std::string& name) const;      // names: case ignored
    bool FormatAdd(const std::string& name, const std::string& spec);  // false for a malformed spec
    bool FormatSetDateDefault(const std::string& name);   // false for an unknown or non-date format
    bool FormatSetTimeDefault(const std::string& name);
    bool FormatSetLogicalDefault(const std::string& name);

    std::string dateDefault() const;
    std::string timeDefault() const;
    std::string logicalDefault() const;

    // StrVal: a value as text, dates, times and Logicals in the default
    // formats of this moment, numbers in decimal (a Number with `decimals`
    // decimals where that is 0 or more, else with as many as it has),
    // strings unchanged, blank and undefined "".
    std::string StrVal(const Value& v, int decimals = -1) const;

    // The parsed specification of a named format; nullopt for an unknown name.
    std::optional<FormatSpec> spec(const std::string& name) const;

    // Numbers are read and shown with a decimal comma instead of the point
    // when this is on; off at first.
    bool decimalComma() const;
    void setDecimalComma(bool on);

    // Formats a value with one named format; nullopt for an unknown name or kind.
    // A blank value gives "".
    std::optional<std::string> format(const std::string& name, const Value& v) const;

    // Parses a specification; fails with the reason when malformed.
    static Result<FormatSpec> parse(const std::string& spec);

    // Formats a value with a parsed specification; nullopt when the kinds differ.
    static std::optional<std::string> apply(const FormatSpec& spec, const Value& v);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
