// How a query's SQL is written for one kind of table. A query whose tables
// all take SQL runs as one statement; the statement is made from the plan
// and these pieces only, so that a server's tables take the same plan in
// their own dialect:
// - which table kind it is for (kind),
// - how names are quoted (quote) and where a table's records are (records),
// - how parameters are written (param) and what a constant is bound as
//   (stored),
// - how letter case is folded and how text is ordered as the host orders it
//   (folded, hostOrdered), how the host's pattern is matched (like),
// - how numbers are summed and averaged as the host adds them (sum, average),
// - how the answer is written (insertAnswer),
// - how the host makes a new value of an example element's (hostValue).
// Everything else the statement says is plain SQL (CASE, IS NULL, NULLIF,
// AND/OR/NOT, = <> < <= > >=, DISTINCT, GROUP BY, UNION, COUNT, MIN, MAX).
#pragma once

#include <string>
#include <string_view>

#include "host/core/value.h"
#include "host/data/stored_value.h"
#include "host/data/structure.h"
#include "host/data/table_access.h"

namespace host::query {

class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // The kind of table whose records this SQL reads and writes.
    virtual data::TableKind kind() const = 0;
    // A column or alias name, quoted.
    virtual std::string quote(std::string_view name) const = 0;
    // The table of records of the source named `source` (an attached file,
    // a server table).
    virtual std::string records(const std::string& source) const = 0;
    // The n-th parameter of the statement (1-based).
    virtual std::string param(int n) const = 0;
    // A condition that always holds (true) or never does: 1 and 0 unless
    // the dialect's conditions are of a type of their own.
    virtual std::string truth(bool holds) const { return holds ? "1" : "0"; }
    // A constant of a field of type `t` as its parameter is bound (a blank
    // alpha key field as ''; nothing the field can't hold: NULL). By
    // default as a table file stores it.
    virtual data::StoredValue stored(const data::FieldType& t, const Value& v, bool keyColumn) const;

    // A text with its letter case folded as the host folds it.
    virtual std::string folded(const std::string& text) const = 0;
    // A text in the host's order (folded text first, then the exact text),
    // for < <= > >=, MIN, MAX and ORDER BY. Two texts are equal in it only
    // when their bytes are.
    virtual std::string hostOrdered(const std::string& text) const = 0;
    // The least (greatest) text of a group in the host's order, blanks
    // left out. By default MIN (MAX) of hostOrdered.
    virtual std::string textExtreme(const std::string& text, bool greatest) const;
    // Whether the text matches the host's pattern held by the parameter:
    // ".." any text, "@" one character, every other character itself (so
    // "%" and "_" are plain); letter case folded only under ignoreCase.
    virtual std::string like(const std::string& text, const std::string& pattern, bool ignoreCase) const = 0;

    // The sum (0 over no numbers) and the average (blank over none) of
    // numbers, added as the host adds them (compensated, rounded to the
    // host's number digits).
    virtual std::string sum(const std::string& number) const = 0;
    virtual std::string average(const std::string& number) const = 0;

    // The statement that writes the rows of `select` (output columns a0,
    // a1, ...) into the answer's records, in the order `order` (over those
    // columns): `columns` are the answer's field columns, and each row's
    // place in the order goes to the answer's entry numbers.
    virtual std::string insertAnswer(const std::string& answerSource, const std::string& columns,
                                     const std::string& select, const std::string& order, int nColumns) const = 0;

    // The stored value that the host makes of `value` (read from a field of
    // the kind whose type code the SQL text `kind` gives) by the statement's
    // n-th conversion (SqlSelect::hostValues), failing the statement when it
    // doesn't fit; empty where this kind of table can't call the host (a
    // query taking new values from example elements then runs in the host).
    virtual std::string hostValue(int n, const std::string& value, const std::string& kind) const {
        (void)n, (void)value, (void)kind;
        return {};
    }
};

// SQLite with the host's functions registered (see sqlite_query.h): the
// host collation, host_fold, host_like, host_sum, host_avg and host_value.
class SqliteDialect final : public SqlDialect {
public:
    data::TableKind kind() const override { return data::TableKind::Sqlite; }
    std::string quote(std::string_view name) const override;
    std::string records(const std::string& source) const override;
    std::string param(int n) const override;
    std::string folded(const std::string& text) const override;
    std::string hostOrdered(const std::string& text) const override;
    std::string like(const std::string& text, const std::string& pattern, bool ignoreCase) const override;
    std::string sum(const std::string& number) const override;
    std::string average(const std::string& number) const override;
    std::string insertAnswer(const std::string& answerSource, const std::string& columns, const std::string& select,
                             const std::string& order, int nColumns) const override;
    std::string hostValue(int n, const std::string& value, const std::string& kind) const override;
};

}  // namespace host::query
