// Saved queries over tables on a PostgreSQL server. A query whose tables
// are all on one server runs there: its delete, change and insert rows as
// statements and its selection as one statement (sql_plan.h) in
// PostgreSQL's dialect (names quoted, parameters bound, never spliced), all
// in one server transaction; the answer's rows are fetched in batches and
// written to the answer file, sorted and kept once as a file query's are.
// A query that changes tables and uses a server's tables together with
// files or with another server's is refused before it changes anything,
// since no one transaction holds both. Every other query over server tables
// (a select mixing them with files, one SQL can't say the way the host
// runs it) is left to the host's evaluators, which read the server tables
// in batches (server_query_table.h).
#pragma once

#include <optional>

#include "host/core/result.h"
#include "host/query/qbe_engine.h"
#include "host/query/qbe_plan.h"
#include "host/query/sql_dialect.h"

namespace host::query {

// PostgreSQL, with no functions of the host's on the server: letter case
// folded and texts ordered by SQL the host's way (ASCII and Latin-1 folded,
// bytes compared), the host's pattern made into LIKE's on the server, sums
// and averages in numeric (exact) and given to the host's digits when read.
class PgDialect final : public SqlDialect {
public:
    data::TableKind kind() const override { return data::TableKind::Server; }
    std::string quote(std::string_view name) const override;
    std::string records(const std::string& source) const override { return source; }
    std::string param(int n) const override { return "$" + std::to_string(n); }
    std::string truth(bool holds) const override { return holds ? "TRUE" : "FALSE"; }
    // As text the server reads into the column's type (dates ISO, logicals
    // true and false).
    data::StoredValue stored(const data::FieldType& t, const Value& v, bool keyColumn) const override;
    std::string folded(const std::string& text) const override;
    std::string hostOrdered(const std::string& text) const override;
    std::string textExtreme(const std::string& text, bool greatest) const override;
    std::string like(const std::string& text, const std::string& pattern, bool ignoreCase) const override;
    std::string sum(const std::string& number) const override;
    std::string average(const std::string& number) const override;
    std::string insertAnswer(const std::string& answerSource, const std::string& columns, const std::string& select,
                             const std::string& order, int nColumns) const override;
};

// The run's outcome; nullopt when no table of the query is on a server, or
// the host's evaluators are to run it (see above). With env.answer, the
// answer's rows are in its new file, not in the outcome.
std::optional<Result<QueryOutcome>> runOnServer(const plan::Plan& plan, const QueryEnvironment& env);

}  // namespace host::query
