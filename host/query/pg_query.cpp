// Running a query on a PostgreSQL server (see pg_query.h): the dialect, the
// choice between the server and the host's evaluators, the statements in
// one transaction watched by the caller's limits, and the answer's rows
// fetched through a cursor into the staged answer.
#include "host/query/pg_query.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "host/data/aggregate.h"
#include "host/data/connection.h"
#include "host/data/field_codec.h"
#include "host/data/server/server_link.h"
#include "host/data/server/server_types.h"
#include "host/data/table_access.h"
#include "host/query/qbe_values.h"
#include "host/query/server_query_table.h"
#include "host/query/sql_plan.h"
#include "host/query/staged_answer.h"

namespace host::query {

namespace {

namespace server = data::server;

std::string bytes(const std::string& text) { return "convert_to(" + text + ", 'UTF8')"; }

// A number as the host gives a sum or an average: to its 15 digits.
Value hostNumber(const std::string& text) {
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    data::Accumulator::Options o;
    o.minMax = false;
    data::Accumulator a(o);
    a.addNumber(d);
    return a.result(data::AggregateKind::Sum);
}

// Whether SQL on the server compares the column as the host compares the
// field's values (a char(n) compares without its padding, and types the
// host reads as text compare as their own).
bool comparesAsHost(const server::Column& c) {
    switch (c.read) {
        case server::ReadAs::Text:
        case server::ReadAs::SmallInt:
        case server::ReadAs::LongInt:
        case server::ReadAs::Number:
        case server::ReadAs::BigInt:
        case server::ReadAs::Date:
        case server::ReadAs::Time:
        case server::ReadAs::Logical: return true;
        default: return false;
    }
}

// Ends the query's transaction unless it was committed.
struct ServerTransaction {
    server::Link& link;
    bool open = false;
    ~ServerTransaction() {
        if (open && link.inTransaction()) link.runScript("ROLLBACK").discard();
    }
};

// The tables of a query whose tables are all on one server as its SQL
// reads them; nullopt when SQL can't say the query the way the host runs it.
std::optional<std::map<const QueryTable*, SqlSource>> sourcesOf(const plan::Plan& plan, server::Link& link) {
    bool alternatives = false;
    for (const plan::PlanBlock& b : plan.blocks) alternatives = alternatives || b.selects.size() > 1;
    std::map<const QueryTable*, SqlSource> sources;
    for (const plan::PlanBlock& b : plan.blocks) {
        const auto* t = static_cast<const ServerQueryTable*>(b.table);
        for (int f : b.fields)
            if (!comparesAsHost(t->columns()[static_cast<std::size_t>(f)])) return std::nullopt;
        // Rows of a view found by two choices of alternative rows can't be
        // told apart by SQL (a view has no row identity).
        if (t->isView() && alternatives) return std::nullopt;
        if (sources.count(t)) continue;
        SqlSource s;
        s.name = t->table();
        for (const server::Column& c : t->columns()) s.columns.push_back(link.ident(c.name));
        s.key.assign(t->columns().size(), false);
        s.sortKeys.assign(t->columns().size(), "");
        for (int k : t->key()) {
            s.identity.push_back(link.ident(t->columns()[static_cast<std::size_t>(k)].name));
            s.key[static_cast<std::size_t>(k)] = true;
        }
        if (s.identity.empty()) s.identity.push_back("ctid");
        sources.emplace(t, std::move(s));
    }
    return sources;
}

// An insert row of constants: a blank field with a server default
// (identity, serial) is left to it.
SqlSelect insertOf(const plan::PlanRow& row, const ServerQueryTable& table, const SqlSource& src, const PgDialect& dialect) {
    const data::Structure& s = table.structure();
    std::vector<const Value*> values(s.fields.size(), nullptr);
    for (const plan::NewValue& nv : row.newValues) values[static_cast<std::size_t>(nv.field)] = &*nv.term.value;
    static const Value blankValue;
    SqlSelect insert;
    std::string columns, params;
    for (std::size_t f = 0; f < s.fields.size(); ++f) {
        const Value& v = values[f] ? *values[f] : blankValue;
        const server::Column& c = table.columns()[f];
        if (isBlankValue(v) && (c.hasDefault || c.readOnly)) continue;
        insert.params.push_back(dialect.stored(s.fields[f].type, v, src.key[f]));
        columns += (columns.empty() ? "" : ", ") + src.columns[f];
        params += (params.empty() ? "" : ", ") + dialect.param(static_cast<int>(insert.params.size()));
    }
    insert.select = columns.empty() ? "INSERT INTO " + src.name + " DEFAULT VALUES"
                                    : "INSERT INTO " + src.name + "(" + columns + ") VALUES(" + params + ")";
    return insert;
}

// A value of the answer from the server's text: a field's as its column
// reads, a count, or a sum or average to the host's digits.
Value answerValue(const plan::Column& column, const server::Column& source, const std::string& text) {
    switch (column.calc) {
        case Calc::Sum:
        case Calc::Average: return hostNumber(text);
        case Calc::Count: return Value(static_cast<LongInt>(std::atol(text.c_str())));
        default: return server::readValue(source, text);
    }
}

}  // namespace

// ---- the dialect

std::string PgDialect::quote(std::string_view name) const {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

data::StoredValue PgDialect::stored(const data::FieldType& t, const Value& v, bool keyColumn) const {
    const data::StoredValue s = data::tablefile::storedValue(t, v, keyColumn);
    char buf[64];
    switch (s.type) {
        case SQLITE_TEXT: return s;
        case SQLITE_FLOAT: {
            auto end = std::to_chars(buf, buf + sizeof buf, s.real).ptr;
            return data::StoredValue::ofText(std::string(buf, end));
        }
        case SQLITE_INTEGER: {
            const long long n = s.integer;
            if (t.code == 'D') std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", n / 10000, n / 100 % 100, n % 100);
            else if (t.code == 'T') std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", n / 3600, n / 60 % 60, n % 60);
            else if (t.code == 'L') return data::StoredValue::ofText(n ? "true" : "false");
            else std::snprintf(buf, sizeof buf, "%lld", n);
            return data::StoredValue::ofText(buf);
        }
        default: return data::StoredValue();
    }
}

std::string PgDialect::folded(const std::string& text) const { return server::foldedSql("(" + text + ")"); }

std::string PgDialect::hostOrdered(const std::string& text) const {
    // Compared as bytes, whatever the database's collation.
    return "ROW(" + bytes(folded(text)) + ", " + bytes("(" + text + ")::text") + ")";
}

std::string PgDialect::textExtreme(const std::string& text, bool greatest) const {
    const char* way = greatest ? " DESC" : "";
    return "(array_agg(" + text + " ORDER BY " + bytes(folded(text)) + way + ", " + bytes("(" + text + ")::text") + way +
           ") FILTER (WHERE " + text + " IS NOT NULL))[1]";
}

std::string PgDialect::like(const std::string& text, const std::string& pattern, bool ignoreCase) const {
    // The host's ".." and "@" become LIKE's "%" and "_"; LIKE's own "%",
    // "_" and its escape are escaped first, so they stand for themselves.
    const std::string p = "replace(replace(replace(replace(replace((" + pattern +
                          ")::text, '\\', '\\\\'), '%', '\\%'), '_', '\\_'), '..', '%'), '@', '_')";
    if (ignoreCase) return "(" + folded(text) + " LIKE " + folded(p) + " ESCAPE '\\')";
    return "((" + text + ")::text COLLATE \"C\" LIKE " + p + " ESCAPE '\\')";
}

std::string PgDialect::sum(const std::string& number) const {
    // The whole parts of numbers below 10^18 summed exactly (as bigint, in
    // numeric), their fractions (each exact) and larger numbers as doubles:
    // the host's 15 digits unless the sum cancels to almost nothing, where
    // its last digits may differ from the host's compensated sum. Summed in
    // numeric alone, the conversion of every double would cost twice the
    // sum itself.
    const std::string x = "(" + number + ")";
    const std::string small = "abs(" + x + ") < 1e18::float8";
    return "(coalesce(sum(CASE WHEN " + small + " THEN trunc(" + x + ")::bigint ELSE 0 END), 0)::numeric + " +
           "coalesce(sum(CASE WHEN " + small + " THEN " + x + " - trunc(" + x + ") ELSE " + x + " END), 0)::numeric)";
}

std::string PgDialect::average(const std::string& number) const {
    return "(" + sum(number) + " / NULLIF(count(" + number + "), 0))";
}

std::string PgDialect::insertAnswer(const std::string& answerSource, const std::string& columns,
                                    const std::string& select, const std::string& order, int nColumns) const {
    // For an answer table on the server; the host's own runs fetch the rows
    // and sort them into the answer file instead (blanks first, as there).
    std::string outputs;
    for (int i = 0; i < nColumns; ++i) outputs += "s.a" + std::to_string(i) + ", ";
    return "INSERT INTO " + records(answerSource) + "(" + columns + ", seq) SELECT " + outputs +
           "row_number() OVER (ORDER BY " + order + ") FROM (" + select + ") AS s";
}

// ---- running a query there

std::optional<Result<QueryOutcome>> runOnServer(const plan::Plan& plan, const QueryEnvironment& env) {
    std::set<server::Link*> links;
    bool files = false;
    for (const plan::PlanBlock& b : plan.blocks) {
        if (auto* t = dynamic_cast<ServerQueryTable*>(b.table)) links.insert(&t->link());
        else files = true;
    }
    if (links.empty()) return std::nullopt;
    if (!plan.actions.empty()) {
        if (files)
            return fail("a query that changes tables can't use tables on a server together with tables in files: "
                        "their changes can't be kept or dropped as one");
        if (links.size() > 1)
            return fail("a query that changes tables can't use tables of two servers: "
                        "their changes can't be kept or dropped as one");
        for (const plan::PlanRow& row : plan.actions)
            if (const auto& why = dynamic_cast<ServerQueryTable*>(plan.blocks[row.block].table)->readOnly())
                return fail("line " + std::to_string(row.row->line) + ": " + *why);
    }
    if (files || links.size() > 1 || env.inHost) return std::nullopt;
    if (plan.columns.empty()) {
        for (const plan::PlanBlock& b : plan.blocks)
            if (!b.selects.empty()) return std::nullopt;
        if (plan.actions.empty()) return std::nullopt;
    }
    server::Link& link = **links.begin();

    auto sources = sourcesOf(plan, link);
    if (!sources) return std::nullopt;
    const PgDialect dialect;

    // The change rows' statements, each after the values it stores are
    // checked against their fields.
    std::vector<SqlSelect> changes;
    std::vector<const ServerQueryTable*> written;
    for (const plan::PlanRow& row : plan.actions) {
        auto change = changeSql(plan, row, *sources, dialect);
        if (!change) return std::nullopt;
        auto* table = static_cast<ServerQueryTable*>(plan.blocks[row.block].table);
        for (const plan::NewValue& nv : row.newValues)
            if (!isBlankValue(*nv.term.value))
                if (auto fits = table->checkValue(nv.field, *nv.term.value); !fits)
                    return fail("line " + std::to_string(row.row->line) + ", cell " + std::to_string(nv.cellNo) + ": " +
                                    fits.reason(),
                                fits.kind());
        const SqlSource& src = sources->at(table);
        if (setsPartOfKey(src, row)) return std::nullopt;
        if (row.row->kind == RowKind::Insert) change = insertOf(row, *table, src, dialect);
        changes.push_back(std::move(change).value());
        if (std::find(written.begin(), written.end(), table) == written.end()) written.push_back(table);
    }
    std::optional<SqlSelect> selection;
    if (!plan.columns.empty()) {
        auto sql = selectionSql(plan, *sources, dialect);
        if (!sql) return std::nullopt;
        selection = std::move(sql).value();
    }

    auto paramsOf = [](const std::vector<data::StoredValue>& stored) {
        std::vector<server::Param> out;
        for (const data::StoredValue& v : stored)
            out.push_back(v.type == SQLITE_NULL ? server::Param() : server::Param(v.bytes));
        return out;
    };
    // The statements stop when the caller's limits say so, with their reason.
    std::optional<Failure> stopped;
    std::optional<server::StatementGuard> guard;
    if (env.limits)
        guard.emplace([&]() -> std::optional<std::string> {
            if (auto r = env.limits->check(); !r) {
                stopped = r.failure();
                return r.reason();
            }
            return std::nullopt;
        });
    auto failed = [&](const Failure& f, const std::string& at) -> Failure {
        if (stopped) return *stopped;
        return fail(at + f.reason, f.kind);
    };

    // An average shows two decimals more than the most any value of its
    // field has (a field with set decimals: its own).
    auto answerStructure = [&]() -> Result<data::Structure> {
        data::Structure s;
        for (const plan::Column& col : plan.columns) {
            s.fields.push_back({col.name, col.type});
            if (col.calc != Calc::Average) continue;
            const QueryTable* table = plan.blocks[col.block].table;
            int most = table->structure().fields[static_cast<std::size_t>(col.field)].type.decimals;
            if (most < 0) {
                const SqlSource& src = sources->at(table);
                const std::string t = "rtrim((" + src.columns[static_cast<std::size_t>(col.field)] + ")::text, '0')";
                auto q = link.run("SELECT coalesce(max(CASE WHEN " + t + " ~ '^-?[0-9]*\\.[0-9]+$' THEN length(" + t +
                                  ") - strpos(" + t + ", '.') ELSE 0 END), 0) FROM " + src.name);
                if (!q) return failed(q.failure(), "the query could not run: ");
                most = q->count() ? std::atoi(q->text(0, 0).c_str()) : 0;
            }
            s.fields.back().type.decimals = std::min(most + 2, data::kMaxShownDecimals);
        }
        return s;
    };

    QueryOutcome out;
    out.onServer = true;
    ServerTransaction tx{link};
    if (link.inTransaction()) return fail("the server is in the middle of another change of this program");
    // A selection alone is one statement, which reads one state of the
    // tables; changes and the answer read after them are one transaction.
    if (!changes.empty()) {
        if (auto r = link.runScript("BEGIN"); !r) return failed(r.failure(), "the query could not run: ");
        tx.open = true;
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const plan::PlanRow& row = plan.actions[i];
        auto done = link.run(changes[i].select, paramsOf(changes[i].params), true);
        if (!done) return failed(done.failure(), "line " + std::to_string(row.row->line) + ": ");
        const RowKind kind = row.row->kind;
        (kind == RowKind::Delete ? out.deleted : kind == RowKind::Insert ? out.inserted : out.changed) += done->affected();
    }
    if (selection) {
        out.checked = true;
        auto s = answerStructure();
        HOST_TRY(s);
        out.answerStructure = std::move(s).value();
        auto staged = StagedAnswer::open(plan, out.answerStructure, env.answer);
        HOST_TRY(staged);
        // How each output column is read: as its field is, or as a summary.
        std::vector<const server::Column*> readAs;
        for (const plan::Column& col : plan.columns) {
            const auto* t = static_cast<const ServerQueryTable*>(plan.blocks[col.block].table);
            readAs.push_back(&t->columns()[static_cast<std::size_t>(col.field)]);
        }
        auto streamed = link.stream(selection->select, paramsOf(selection->params), [&](const server::Rows& row) -> Result<> {
            data::Record r;
            r.reserve(plan.columns.size());
            for (std::size_t c = 0; c < plan.columns.size(); ++c) {
                const int col = static_cast<int>(c);
                if (row.isNull(0, col)) {
                    r.emplace_back();
                    continue;
                }
                r.push_back(answerValue(plan.columns[c], *readAs[c], row.text(0, col)));
            }
            return (*staged)->add(r);
        });
        if (!streamed) return failed(streamed.failure(), "the query could not run: ");
        // The answer is whole (and in its new file) before the changes are kept.
        auto rows = (*staged)->finish();
        HOST_TRY(rows);
        out.answer = std::move(rows).value();
    }
    if (tx.open)
        if (auto r = link.runScript("COMMIT", true); !r) return failed(r.failure(), "the query could not run: ");
    tx.open = false;
    if (out.changes())
        for (const ServerQueryTable* t : written) data::stampCounterFor(t->path())->fetch_add(1);  // views read the change
    return out;
}

}  // namespace host::query
