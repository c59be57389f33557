// The value codec of a table file: a field's value as its column stores it
// (text, REAL, INTEGER for numbers, dates as yyyymmdd, times as seconds,
// logicals as 0 or 1) and back, and a record brought into its fields' kinds.
#include "host/data/field_codec.h"

#include <cstdint>

#include "host/data/connection.h"

namespace host::data::tablefile {

namespace {

bool isKeyField(const Structure& s, int field) {
    for (const auto& k : s.key)
        if (s.fieldIndex(k) == field) return true;
    return false;
}

}  // namespace

void bindValue(Stmt& q, int i, const FieldType& t, const Value& v, bool keyColumn) {
    if (t.code == 'A' && v.isString() && !v.asString().empty()) return q.bindText(i, v.asString());
    bindStored(q, i, storedValue(t, v, keyColumn));
}

StoredValue storedValue(const FieldType& t, const Value& v, bool keyColumn) {
    if (v.isBlank() || (v.isString() && v.asString().empty())) {
        if (keyColumn && t.code == 'A')
            return StoredValue::ofText("");
        return StoredValue();
    }
    switch (t.code) {
        case 'A':
        case 'M':
            if (v.isString()) return StoredValue::ofText(v.asString());
            break;
        case 'N':
            if (auto d = numberOf(v)) {
                StoredValue r;
                r.type = SQLITE_FLOAT;
                r.real = *d;
                return r;
            }
            break;
        case 'S':
        case 'I':
            if (auto d = numberOf(v)) return StoredValue::ofInteger(static_cast<std::int64_t>(*d));
            break;
        case 'D':
            if (v.kind() == Value::Kind::Date) {
                Date d = v.asDate();
                return StoredValue::ofInteger(std::int64_t(d.year) * 10000 + d.month * 100 + d.day);
            }
            break;
        case 'T':
            if (v.kind() == Value::Kind::Time) {
                TimeOfDay tm = v.asTime();
                return StoredValue::ofInteger(std::int64_t(tm.hours) * 3600 + tm.minutes * 60 + tm.seconds);
            }
            break;
        case 'L':
            if (v.isLogical()) return StoredValue::ofInteger(v.asLogical() ? 1 : 0);
            break;
        default: break;
    }
    return StoredValue();
}

Value readValue(const Stmt& q, int col, const FieldType& t) {
    int type = q.type(col);
    if (type == SQLITE_NULL) return Value();
    if (t.code == 'A' || t.code == 'M') {
        std::string_view s = q.text(col);
        if (s.empty()) return Value();
        return Value(std::string(s));
    }
    if (type == SQLITE_INTEGER) return numericValue(t, type, q.integer(col), 0);
    if (type == SQLITE_FLOAT) return numericValue(t, type, 0, q.real(col));
    return Value();
}

Value numericValue(const FieldType& t, int type, std::int64_t v, double real) {
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return Value();
    if (t.code == 'N') return Value(type == SQLITE_INTEGER ? static_cast<double>(v) : real);
    if (type != SQLITE_INTEGER) return Value();
    switch (t.code) {
        case 'S':
            if (v >= -32768 && v <= 32767) return Value(static_cast<SmallInt>(v));
            break;
        case 'I':
            if (v >= INT32_MIN && v <= INT32_MAX) return Value(static_cast<LongInt>(v));
            break;
        case 'D': {
            // A date another program stored as a day its month lacks (the
            // 31st of April) is no date: it reads blank, as other bad ones do.
            if (isValidDate(v / 10000, v / 100 % 100, v % 100))
                return Value(Date{static_cast<int>(v / 10000), static_cast<int>(v / 100 % 100), static_cast<int>(v % 100)});
            break;
        }
        case 'T':
            if (v >= 0 && v < 86400)
                return Value(
                    TimeOfDay{static_cast<int>(v / 3600), static_cast<int>(v / 60 % 60), static_cast<int>(v % 60)});
            break;
        case 'L': return Value(v != 0);
        default: break;
    }
    return Value();
}

Record readRecord(const Stmt& q, int col, const Structure& s) {
    Record r;
    r.reserve(s.fields.size());
    for (std::size_t i = 0; i < s.fields.size(); ++i, ++col) {
        if (s.fields[i].type.code == 'A') {
            // Text straight from the row: NULL and '' are blank. The value is
            // made in its place: a ?: between two Values would make a
            // temporary to move in, and g++ 12 takes every kind the move
            // could copy for one that may be uninitialized.
            std::string_view t = q.text(col);
            if (t.empty())
                r.emplace_back();
            else
                r.emplace_back(std::string(t));
        } else {
            r.push_back(readValue(q, col, s.fields[i].type));
        }
    }
    return r;
}

Result<Record> prepareRecord(const Structure& s, const Record& in) {
    if (in.size() != s.fields.size())
        return fail("the record has " + std::to_string(in.size()) + " values; the table has " +
                    std::to_string(s.fields.size()) + " fields");
    Record r;
    r.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const FieldDef& f = s.fields[i];
        auto v = coerceTo(f, in[i]);
        if (!v) return fail("the value \"" + plainText(in[i]) + "\" does not fit the field " + f.name);
        HOST_TRY(checkFits(f, *v));
        if (v->isBlank() && f.type.code != 'A' && isKeyField(s, static_cast<int>(i)))
            return fail("the key field " + f.name + " must not be blank");
        r.push_back(std::move(*v));
    }
    return r;
}

}  // namespace host::data::tablefile
