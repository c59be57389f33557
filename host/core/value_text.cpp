// Reading a value back from the text typed into a field, for each field type,
// with the display formats of the moment; text that is not one is refused with why.
#include "host/core/value_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "host/core/text.h"

namespace host {

namespace {

// Turns typed text into a typed value by first picking a parser from the field's type code.
// valueFromText is the way in: it trims, settles blank text, then hands the text to the number,
// date, time or logical parser, the last three with the default FormatSpec that defaultSpec finds.
// Those parsers answer an empty optional for anything they can't read, and only valueFromText
// turns that into a failure. The failure's wording comes from expectedText, which shows its
// samples in the same formats.
const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

Failure refused(const std::string& field, const std::string& text, const std::string& what) {
    return fail(field + ": " + quoted(text) + " is not " + what);
}

// sign? digits [point digits] [e sign? digits]: at least one digit before the
// exponent. The point is '.' or, with the decimal comma, ','.
std::optional<double> parseDecimal(const std::string& s, bool decimalComma) {
    // The number is rebuilt here in the one spelling std::from_chars reads: '.' as the point
    // whatever the format, and no leading '+', which from_chars refuses. With the decimal comma,
    // "+1,5e3" becomes "1.5e3" and gives 1500.
    std::string plain;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') plain += '-';
        ++i;
    }
    // Counts digits on both sides of the point, so ".5" and "5." pass while "." alone doesn't.
    int digits = 0;
    while (i < s.size() && isDigit(s[i])) plain += s[i++], ++digits;
    const char point = decimalComma ? ',' : '.';
    if (i < s.size() && s[i] == point) {
        plain += '.';
        ++i;
        while (i < s.size() && isDigit(s[i])) plain += s[i++], ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
        int expDigits = 0;
        while (i < s.size() && isDigit(s[i])) plain += s[i++], ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    // Text left over refuses the whole. Digit grouping is therefore not read: with the decimal
    // comma, "1.234,5" stops at its '.'.
    if (i != s.size()) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // A well-formed number can still be beyond a double: "1e999" makes from_chars report a range
    // error and is refused rather than becoming infinity.
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The text split into runs of digits and runs of letters; everything else
// separates. `seps` collects the separators between the runs.
struct Pieces {
    // runs and numeric go in step: numeric[i] says whether runs[i] is digits or letters.
    std::vector<std::string> runs;
    std::vector<bool> numeric;
    std::string seps;
};

// A run also ends where digits meet letters, so "24dec2026" gives three runs without any
// separator. A foreign character empties the whole result, and both callers then refuse it by its
// number of runs.
Pieces split(const std::string& s, const std::string& separators) {
    Pieces p;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // The cast matters: std::isalpha is undefined for a negative char, which bytes beyond
        // ASCII can be.
        if (isDigit(c) || std::isalpha(static_cast<unsigned char>(c))) {
            bool num = isDigit(c);
            std::string run;
            while (i < s.size() && (num ? isDigit(s[i]) : std::isalpha(static_cast<unsigned char>(s[i])) != 0))
                run += s[i++];
            p.runs.push_back(run);
            p.numeric.push_back(num);
        } else if (separators.find(c) != std::string::npos) {
            p.seps += c;
            ++i;
        } else {
            return Pieces{};  // a character no date or time has
        }
    }
    return p;
}

// The caller must pass digits, as they are not checked here. Four characters at most keep the
// value to 9999, so the sum can't overflow.
std::optional<int> smallNumber(const std::string& run) {
    if (run.empty() || run.size() > 4) return std::nullopt;
    int v = 0;
    for (char c : run) v = v * 10 + (c - '0');
    return v;
}

std::optional<int> monthByName(const std::string& run) {
    std::string f = foldCase(run);
    // Three letters are the fewest that tell these names apart: "ju" could be June or July, "jun"
    // is 6. Longer beginnings such as "sept" match too.
    if (f.size() < 3) return std::nullopt;
    for (int m = 0; m < 12; ++m) {
        std::string name = kMonths[m];
        if (f.size() <= name.size() && name.compare(0, f.size(), f) == 0) return m + 1;
    }
    return std::nullopt;
}

// The order of the date parts in a layout: a string of 'd', 'm', 'y'.
std::string partOrder(const std::string& layout, const std::string& parts) {
    std::string order;
    // Writing the bound as i + 1 keeps an empty layout from wrapping the unsigned size. "%m/%d/%y"
    // gives "mdy".
    for (std::size_t i = 0; i + 1 < layout.size(); ++i)
        if (layout[i] == '%' && parts.find(layout[i + 1]) != std::string::npos) order += layout[++i];
    return order;
}

// A year typed with one or two digits lies in the hundred years from 50
// years before this year; more digits are the year as typed.
int windowedYear(int typed, std::size_t digits, int thisYear) {
    // The digits typed decide, not the value: "0042" is the year 42, while "42" is moved into the
    // window.
    if (digits > 2) return typed;
    // The first guess is in the century where the window starts. With 2026 the window starts at
    // 1976, so "30" is first 1930, which lies before it, and becomes 2030.
    int year = (thisYear - 50) / 100 * 100 + typed;
    if (year < thisYear - 50) year += 100;
    return year;
}

std::optional<Date> parseDate(const std::string& s, const FormatSpec& f, int thisYear) {
    // The ISO form first: YYYY-MM-DD.
    if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
        auto y = smallNumber(s.substr(0, 4)), m = smallNumber(s.substr(5, 2)), d = smallNumber(s.substr(8, 2));
        if (y && m && d && isDigit(s[5]) && isDigit(s[6]) && isDigit(s[8]) && isDigit(s[9])) {
            Date date{*y, *m, *d};
            // Text of the ISO shape is settled here: "2026-02-30" is refused, not tried again in
            // the layout's order.
            return isValidDate(date) ? std::optional<Date>(date) : std::nullopt;
        }
    }
    Pieces p = split(s, "./- ");
    std::string order = partOrder(f.layout, "dmy");
    // A layout that doesn't show exactly three parts, such as month and year only, can't order a
    // full date, so day, month, year is used.
    if (order.size() != 3) order = "dmy";
    if (p.runs.size() != 3) return std::nullopt;
    Date date;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& run = p.runs[i];
        char part = order[i];
        std::optional<int> n;
        if (p.numeric[i])
            n = smallNumber(run);
        else if (part == 'm')
            n = monthByName(run);
        // Letters anywhere but in the month's place leave n empty and end here, as do unknown
        // month names and numbers over four digits.
        if (!n) return std::nullopt;
        if (part == 'd') date.day = *n;
        if (part == 'm') date.month = *n;
        if (part == 'y') {
            date.year = windowedYear(*n, run.size(), thisYear);
        }
    }
    return isValidDate(date) ? std::optional<Date>(date) : std::nullopt;
}

bool endsWithFolded(const std::string& s, const std::string& tail) {
    std::string a = foldCase(s), b = foldCase(trim(tail));
    // An empty tail never matches, so a format without a morning or afternoon text strips nothing.
    return !b.empty() && a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
}

std::optional<TimeOfDay> parseTime(std::string s, const FormatSpec& f) {
    int shift = -1;  // -1: 24-hour; 0 morning; 12 afternoon
    // A twelve-hour format doesn't demand its texts: without one, shift stays -1 and "13:45" is
    // read as 24-hour time.
    if (f.twelveHour) {
        if (endsWithFolded(s, f.afternoon)) {
            shift = 12;
            s = trim(s.substr(0, s.size() - trim(f.afternoon).size()));
        } else if (endsWithFolded(s, f.morning)) {
            shift = 0;
            s = trim(s.substr(0, s.size() - trim(f.morning).size()));
        }
    }
    Pieces p = split(s, ":.");
    // Hours alone are refused; seconds left out stay 0.
    if (p.runs.size() < 2 || p.runs.size() > 3) return std::nullopt;
    int parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < p.runs.size(); ++i) {
        if (!p.numeric[i] || p.runs[i].size() > 2) return std::nullopt;
        // The dereference relies on the check above: one or two digits always give a number.
        parts[i] = *smallNumber(p.runs[i]);
    }
    TimeOfDay t{parts[0], parts[1], parts[2]};
    if (shift >= 0) {
        if (t.hours < 1 || t.hours > 12) return std::nullopt;
        // The remainder turns 12 into 0 before the shift: 12 in the morning is hour 0, 12 in the
        // afternoon 12, and 1 in the afternoon 13.
        t.hours = t.hours % 12 + shift;
    }
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59) return std::nullopt;
    return t;
}

std::optional<bool> parseLogical(const std::string& s, const FormatSpec& f) {
    // The format's own texts go before the built-in words and win over them: where the false text
    // is "1", "1" reads as false.
    if (!f.trueText.empty() && textEquals(s, f.trueText, true)) return true;
    if (!f.falseText.empty() && textEquals(s, f.falseText, true)) return false;
    static const char* const yes[] = {"true", "ja", "yes", "t", "y", "j", "1"};
    static const char* const no[] = {"false", "nein", "no", "f", "n", "0"};
    for (const char* w : yes)
        if (textEquals(s, w, true)) return true;
    for (const char* w : no)
        if (textEquals(s, w, true)) return false;
    return std::nullopt;
}

FormatSpec defaultSpec(const Formats& formats, FormatSpec::Kind kind) {
    std::string name = kind == FormatSpec::Kind::Date   ? formats.dateDefault()
                       : kind == FormatSpec::Kind::Time ? formats.timeDefault()
                                                        : formats.logicalDefault();
    // Without a spec under the default's name, one is built below, so the parsers always have a
    // layout to work with.
    if (auto spec = formats.spec(name)) return *spec;
    FormatSpec f;
    f.kind = kind;
    f.layout = kind == FormatSpec::Kind::Date ? "%d.%m.%y" : "%h:%m:%s";
    return f;
}

}  // namespace

std::string expectedText(char typeCode, const Formats& formats) {
    switch (typeCode) {
        case 'N': return "a number";
        case 'S': return "a whole number from -32768 to 32767";
        case 'I': return "a whole number from -2147483648 to 2147483647";
        // Day 24 can't be taken for a month, so the sample shows the order of the parts. Likewise
        // 13:45 below shows whether the format counts twelve or twenty-four hours.
        case 'D': return "a date such as " + formats.StrVal(Value(Date{2026, 12, 24}));
        case 'T': return "a time such as " + formats.StrVal(Value(TimeOfDay{13, 45, 0}));
        case 'L': {
            FormatSpec f = defaultSpec(formats, FormatSpec::Kind::Logical);
            return f.trueText + " or " + f.falseText;
        }
        default: return "a text";
    }
}

Result<Value> valueFromText(const std::string& raw, char typeCode, const Formats& formats,
                            const std::string& fieldName, int thisYear) {
    std::string s = trim(raw);
    // Comes before the switch, so blanks give a blank value even for alpha and memo fields, and
    // for an unknown type code.
    if (s.empty()) return Value();
    auto refuse = [&] { return refused(fieldName, raw, expectedText(typeCode, formats)); };
    switch (typeCode) {
        case 'A':
        // Takes raw, not the trimmed s, so blanks around a text are kept.
        case 'M': return Value(raw);  // a memo is text of any length, its line breaks kept
        case 'N': {
            auto d = parseDecimal(s, formats.decimalComma());
            if (!d) return refuse();
            return Value(*d);
        }
        case 'S':
        case 'I': {
            auto d = parseDecimal(s, formats.decimalComma());
            // Whole numbers go through the decimal parser, so "1e3" and "12.0" are taken and "2.5"
            // is refused.
            if (!d || *d != std::floor(*d)) return refuse();
            double lo = typeCode == 'S' ? std::numeric_limits<SmallInt>::min() : std::numeric_limits<LongInt>::min();
            double hi = typeCode == 'S' ? std::numeric_limits<SmallInt>::max() : std::numeric_limits<LongInt>::max();
            // Must come before the casts, since converting a double outside the integer's range is
            // undefined. "40000" is refused for 'S' and taken for 'I'.
            if (*d < lo || *d > hi) return refuse();
            if (typeCode == 'S') return Value(static_cast<SmallInt>(*d));
            return Value(static_cast<LongInt>(*d));
        }
        case 'D': {
            auto d = parseDate(s, defaultSpec(formats, FormatSpec::Kind::Date), thisYear);
            if (!d) return refuse();
            return Value(*d);
        }
        case 'T': {
            auto t = parseTime(s, defaultSpec(formats, FormatSpec::Kind::Time));
            if (!t) return refuse();
            return Value(*t);
        }
        case 'L': {
            auto b = parseLogical(s, defaultSpec(formats, FormatSpec::Kind::Logical));
            if (!b) return refuse();
            return Value(*b);
        }
        default: return fail(fieldName + ": the field has an unknown type");
    }
}

}  // namespace host
