// The host_value function of a query's connection (see
// host_value_function.h): the element's value read from its column, made
// the field's value by the host's one rule, given back as the column stores it.
#include "host/query/host_value_function.h"

#include <sqlite3.h>

#include <cstdint>

#include "host/data/field_codec.h"
#include "host/query/new_value.h"

namespace host::query {

namespace {

namespace tf = data::tablefile;

// A value as a field of the type code reads it from its column (as
// tablefile::readValue does from a row).
Value readArgument(sqlite3_value* a, char code) {
    // The column's own storage class is looked at, with no conversion asked of SQLite for the
    // numeric codes: a value whose class or range doesn't suit the code ends as the blank Value at
    // the bottom, not as an error.
    const int type = sqlite3_value_type(a);
    if (type == SQLITE_NULL) return Value();
    const bool numeric = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    // Stays 0 for a float, so the integer codes below test the type as well; a real 3.0 read as
    // 'S' gives a blank, not 3.
    const sqlite3_int64 n = type == SQLITE_INTEGER ? sqlite3_value_int64(a) : 0;
    switch (code) {
        case 'A':
        case 'M': {
            // The text is asked for before its length: sqlite3_value_text may convert the value,
            // and the byte count has to be that of the converted text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(a));
            const int bytes = sqlite3_value_bytes(a);
            if (!text || bytes == 0) return Value();
            return Value(std::string(text, static_cast<std::size_t>(bytes)));
        }
        case 'N':
            if (numeric) return Value(sqlite3_value_double(a));
            break;
        case 'S':
            if (type == SQLITE_INTEGER && n >= -32768 && n <= 32767) return Value(static_cast<SmallInt>(n));
            break;
        case 'I':
            if (type == SQLITE_INTEGER && n >= INT32_MIN && n <= INT32_MAX) return Value(static_cast<LongInt>(n));
            break;
        case 'D':
            if (type == SQLITE_INTEGER) {
                // The date is one decimal number, year, month, day: 20240315 gives 20240315 /
                // 10000 = 2024, 202403 % 100 = 3 and 20240315 % 100 = 15.
                Date d{static_cast<int>(n / 10000), static_cast<int>(n / 100 % 100), static_cast<int>(n % 100)};
                if (d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31)
                    return Value(d);
            }
            break;
        case 'T':
            // Seconds since midnight: 45296 gives 45296 / 3600 = 12, 754 % 60 = 34 and 45296 % 60
            // = 56, so 12:34:56. 86400 itself is out of range.
            if (type == SQLITE_INTEGER && n >= 0 && n < 86400)
                return Value(TimeOfDay{static_cast<int>(n / 3600), static_cast<int>(n / 60 % 60), static_cast<int>(n % 60)});
            break;
        case 'L':
            if (type == SQLITE_INTEGER) return Value(n != 0);
            break;
        default: break;
    }
    return Value();
}

void hostValueFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* values = static_cast<HostValues*>(sqlite3_user_data(ctx));
    const int n = sqlite3_value_int(argv[0]);
    // `current` is null until HostValues::start has run, and start also sizes `last` to match it,
    // so this one test covers both vectors.
    if (!values->current || n < 0 || static_cast<std::size_t>(n) >= values->current->size())
        return sqlite3_result_error(ctx, "a new value the statement does not name", -1);
    const HostValue& h = (*values->current)[static_cast<std::size_t>(n)];
    const auto* kind = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    auto v = newFieldValue(*h.table, *h.value, readArgument(argv[1], kind && *kind ? *kind : 'A'), h.line);
    if (!v) {
        // SQLite carries just the message text; the whole Failure, with its kind, is kept here for
        // the caller.
        values->failed = v.failure();
        return sqlite3_result_error(ctx, v.reason().c_str(), -1);
    }
    // Must come before the next statement, which moves the value out of v.
    const data::StoredValue stored =
        tf::storedValue(h.table->structure().fields[h.value->field].type, *v, h.key);
    values->last[static_cast<std::size_t>(n)] = std::move(v).value();
    switch (stored.type) {
        case SQLITE_INTEGER: return sqlite3_result_int64(ctx, stored.integer);
        case SQLITE_FLOAT: return sqlite3_result_double(ctx, stored.real);
        case SQLITE_TEXT:
            // `stored` dies with this call, so SQLITE_TRANSIENT has SQLite take its own copy of
            // the bytes.
            return sqlite3_result_text(ctx, stored.bytes.data(), static_cast<int>(stored.bytes.size()), SQLITE_TRANSIENT);
        case SQLITE_BLOB:
            return sqlite3_result_blob(ctx, stored.bytes.data(), static_cast<int>(stored.bytes.size()), SQLITE_TRANSIENT);
        default: return sqlite3_result_null(ctx);
    }
}

}  // namespace

Result<> registerHostValue(sqlite3* db, HostValues* values) {
    // `values` is passed with no destructor, so it stays the caller's. The function isn't declared
    // deterministic, since it also writes to `values`.
    if (sqlite3_create_function_v2(db, "host_value", 3, SQLITE_UTF8, values, hostValueFunction, nullptr, nullptr,
                                   nullptr))
        return fail(std::string("the query's functions could not be registered: ") + sqlite3_errmsg(db));
    return {};
}

}  // namespace host::query
