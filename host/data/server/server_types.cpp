// The mapping between PostgreSQL's column types and the host's field types,
// and the text forms values travel in.
#include "host/data/server/server_types.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace host::data::server {

namespace {

constexpr long long kExactLimit = 9007199254740992LL;  // 2^53: a Number holds every whole number up to it

// Tests the half-open range [from, to) and counts an empty range as no digits. There is no bounds
// check here, so callers test the text's size first.
bool allDigits(const std::string& s, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return to > from;
}

// Takes the text only when it is a whole number from end to end: "12a", "" and a number too big
// for a long long all give nullopt.
std::optional<long long> wholeOf(const std::string& s) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

Column columnOf(const std::string& name, const std::string& typname, int typmod, const std::string& formatted,
                bool hasDefault) {
    Column c;
    c.name = name;
    c.sqlType = formatted;
    c.hasDefault = hasDefault;
    // The reason is one sentence that `why` completes, so `why` must read on from "which the
    // host". updateRecord and insertRecord return this text as their refusal.
    auto readOnlyText = [&](const std::string& why) {
        c.type = {'M', 0};
        c.read = ReadAs::AsText;
        c.readOnly = "the field " + name + " is of the server's type " + formatted + ", which the host " + why;
    };
    if (typname == "varchar" || typname == "bpchar") {
        // The server's modifier is the declared length plus 4: varchar(40) comes as 44 and gives A
        // 40. Without a length it is -1, which leaves width at -1 and makes the field an M, as
        // does a length over 255.
        const int width = typmod >= 4 ? typmod - 4 : -1;
        c.read = typname == "bpchar" ? ReadAs::Padded : ReadAs::Text;
        c.type = width >= 1 && width <= 255 ? FieldType{'A', width} : FieldType{'M', 0};
    } else if (typname == "text") {
        c.type = {'M', 0};
    } else if (typname == "int2") {
        c.type = {'S', 0};
        c.read = ReadAs::SmallInt;
    } else if (typname == "int4") {
        c.type = {'I', 0};
        c.read = ReadAs::LongInt;
    } else if (typname == "int8") {
        c.type = {'N', 0};
        c.read = ReadAs::BigInt;
    } else if (typname == "float4" || typname == "float8") {
        c.type = {'N', 0};
        c.read = ReadAs::Number;
    } else if (typname == "numeric") {
        // The modifier less 4 packs the precision in the high 16 bits and the scale in the low
        // ones: numeric(10,2) comes as 655366, and 655362 splits into 10 and 2. A numeric without
        // a precision gives -1 and ends up read only.
        const int precision = typmod >= 4 ? ((typmod - 4) >> 16) & 0xffff : -1;
        const int scale = typmod >= 4 ? (typmod - 4) & 0xffff : -1;
        // A double gives back any decimal of up to 15 significant digits unchanged; beyond that,
        // digits could be lost.
        if (precision >= 1 && precision <= 15) {
            c.type = {'N', 0, scale};
            c.read = ReadAs::Number;
        } else {
            readOnlyText("holds as text only (more than 15 digits)");
        }
    } else if (typname == "bool") {
        c.type = {'L', 0};
        c.read = ReadAs::Logical;
    } else if (typname == "date") {
        c.type = {'D', 0};
        c.read = ReadAs::Date;
    } else if (typname == "time") {
        c.type = {'T', 0};
        c.read = ReadAs::Time;
    } else {
        readOnlyText("shows as text only");
    }
    return c;
}

// Text that doesn't parse as the column's kind comes back as a string Value. updateRecord relies
// on this: a string in a field other than A or M marks a value it must not overwrite.
Value readValue(const Column& c, const std::optional<std::string>& text) {
    if (!text) return Value();
    const std::string& t = *text;
    switch (c.read) {
    case ReadAs::Text:
    case ReadAs::AsText:
        return t.empty() ? Value() : Value(t);
    case ReadAs::Padded: {
        std::size_t end = t.find_last_not_of(' ');
        return end == std::string::npos ? Value() : Value(t.substr(0, end + 1));
    }
    case ReadAs::SmallInt:
        if (auto v = wholeOf(t)) return Value(static_cast<SmallInt>(*v));
        return Value(t);
    case ReadAs::LongInt:
        if (auto v = wholeOf(t)) return Value(static_cast<LongInt>(*v));
        return Value(t);
    case ReadAs::BigInt:
        // 9007199254740993, one past the limit, has no double of its own and so stays text.
        if (auto v = wholeOf(t); v && *v <= kExactLimit && *v >= -kExactLimit)
            return Value(static_cast<double>(*v));
        return Value(t);  // shown as stored; a number would lose digits
    case ReadAs::Number: {
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        // strtod would accept NaN and the infinities too, so they are named here to stay text.
        if (end && *end == '\0' && !t.empty() && t != "NaN" && t != "Infinity" && t != "-Infinity") return Value(d);
        return Value(t);
    }
    case ReadAs::Date:
        // Only the ten-character form passes: "infinity", a year of five digits or a trailing "
        // BC" stays text. The size is tested first because the positions after it are fixed.
        if (t.size() == 10 && allDigits(t, 0, 4) && t[4] == '-' && allDigits(t, 5, 7) && t[7] == '-' &&
            allDigits(t, 8, 10)) {
            Date d{std::atoi(t.substr(0, 4).c_str()), std::atoi(t.substr(5, 2).c_str()),
                   std::atoi(t.substr(8, 2).c_str())};
            if (d.year >= 1) return Value(d);
        }
        return Value(t);
    case ReadAs::Time:
        if (t.size() == 8 && allDigits(t, 0, 2) && t[2] == ':' && allDigits(t, 3, 5) && t[5] == ':' &&
            allDigits(t, 6, 8)) {
            TimeOfDay tod{std::atoi(t.substr(0, 2).c_str()), std::atoi(t.substr(3, 2).c_str()),
                          std::atoi(t.substr(6, 2).c_str())};
            // The server's time type also allows 24:00:00, which stays text.
            if (tod.hours <= 23) return Value(tod);
        }
        return Value(t);
    case ReadAs::Logical:
        return Value(t == "t");
    }
    return Value(t);
}

Param paramOf(const Column& c, const Value& v, bool keyColumn) {
    char buf[64];
    switch (v.kind()) {
    case Value::Kind::Blank:
    case Value::Kind::Undefined:
        // Only text keys get the empty string; a blank in a number or date key still goes as NULL.
        if (keyColumn && c.isText()) return std::string();
        return std::nullopt;
    case Value::Kind::Logical:
        return std::string(v.asLogical() ? "true" : "false");
    case Value::Kind::SmallInt:
        return std::to_string(v.asSmallInt());
    case Value::Kind::LongInt:
        return std::to_string(v.asLongInt());
    case Value::Kind::Number: {
        // Writes the shortest digits that read back as the same double, so 0.1 goes as "0.1". The
        // buffer gets no terminating zero, hence the string built from two pointers.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.asNumber());
        return ec == std::errc() ? std::string(buf, end) : std::string("NaN");
    }
    case Value::Kind::String:
        return v.asString();
    case Value::Kind::Date: {
        const Date d = v.asDate();
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
        return std::string(buf);
    }
    case Value::Kind::Time: {
        const TimeOfDay t = v.asTime();
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
        return std::string(buf);
    }
    }
    return std::nullopt;
}

// Not an exact inverse of columnOf: a field read from a bigint or numeric column is an N and
// becomes double precision here.
std::string sqlTypeOf(const FieldType& t) {
    switch (t.code) {
    case 'A': return "varchar(" + std::to_string(t.width) + ")";
    case 'N': return "double precision";
    case 'S': return "smallint";
    case 'I': return "integer";
    case 'D': return "date";
    case 'T': return "time";
    case 'L': return "boolean";
    default: return "text";
    }
}

// The host folds letter case in ASCII (lower() under the "C" collation) and
// in Latin-1's letters, which translate() maps first.
std::string foldedSql(const std::string& text) {
    // translate() pairs the two lists by position, so they must keep the same length and order; a
    // letter without a partner would be deleted from the text.
    static constexpr const char* kUpperLatin1 = "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ";
    static constexpr const char* kLowerLatin1 = "àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ";
    // The argument is pasted in as SQL, so it must be an expression such as a quoted column or a
    // placeholder, not a value. The cast binds tightly: a compound expression needs its own
    // parentheses.
    return std::string("lower(translate(") + text + "::text, '" + kUpperLatin1 + "', '" + kLowerLatin1 +
           "') COLLATE \"C\")";
}

// The second term breaks ties: "ABC" and "abc" fold alike, and the exact bytes then put "ABC"
// first.
std::string hostOrderSql(const std::string& text) { return foldedSql(text) + ", " + text + "::text COLLATE \"C\""; }

}  // namespace host::data::server
