// The SQLite dialect of a query's SQL (see sql_dialect.h): double-quoted
// names, numbered parameters, and the host's collation and functions that
// the query's connection registers.
#include "host/query/sql_dialect.h"

#include "host/data/connection.h"
#include "host/data/field_codec.h"
#include "host/data/table_file.h"

namespace host::query {

data::StoredValue SqlDialect::stored(const data::FieldType& t, const Value& v, bool keyColumn) const {
    return data::tablefile::storedValue(t, v, keyColumn);
}

// MIN and MAX with one argument are aggregates in SQLite and compare by the argument's collation,
// so wrapping hostOrdered is enough, and the result is the text itself rather than a sort key.
std::string SqlDialect::textExtreme(const std::string& text, bool greatest) const {
    return std::string(greatest ? "MAX(" : "MIN(") + hostOrdered(text) + ")";
}

std::string SqliteDialect::quote(std::string_view name) const {
    std::string q = "\"";
    // A quote inside the name is doubled, so a"b becomes "a""b" and can't end the identifier
    // early.
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string SqliteDialect::records(const std::string& source) const { return quote(source) + ".records"; }

// Numbered parameters let one bound value stand in several places of a statement, as when a field
// and its sort key are both set from ?1.
std::string SqliteDialect::param(int n) const { return "?" + std::to_string(n); }

std::string SqliteDialect::folded(const std::string& text) const { return "host_fold(" + text + ")"; }

std::string SqliteDialect::hostOrdered(const std::string& text) const {
    // The parentheses make the collation apply to the whole expression and not just to its last
    // operand.
    return "(" + text + ") COLLATE " + data::kHostCollation;
}

std::string SqliteDialect::like(const std::string& text, const std::string& pattern, bool ignoreCase) const {
    return "host_like(" + text + ", " + pattern + ", " + (ignoreCase ? "1" : "0") + ")";
}

std::string SqliteDialect::sum(const std::string& number) const { return "host_sum(" + number + ")"; }

std::string SqliteDialect::average(const std::string& number) const { return "host_avg(" + number + ")"; }

std::string SqliteDialect::insertAnswer(const std::string& answerSource, const std::string& columns,
                                        const std::string& select, const std::string& order, int nColumns) const {
    std::string outputs;
    // Each name ends in a comma because the row_number column follows the last one.
    for (int i = 0; i < nColumns; ++i) outputs += "a" + std::to_string(i) + ", ";
    // The n-th row in the order gets seq n * kSeqGap. The number comes from the window, so it
    // doesn't depend on the order in which SQLite inserts the rows.
    return "INSERT INTO " + records(answerSource) + "(" + columns + ", seq) SELECT " + outputs +
           "row_number() OVER (ORDER BY " + order + ") * " + std::to_string(data::tablefile::kSeqGap) + " FROM (" +
           select + ")";
}

std::string SqliteDialect::hostValue(int n, const std::string& value, const std::string& kind) const {
    // Only n is a literal made here; value and kind are SQL text already, so kind may be a quoted
    // code such as 'A' or a column such as s0.
    return "host_value(" + std::to_string(n) + ", " + value + ", " + kind + ")";
}

}  // namespace host::query
