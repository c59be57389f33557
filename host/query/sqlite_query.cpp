// Running a checked query inside SQLite (see sqlite_query.h): one
// connection of its own with the table files attached, the host's pattern,
// sum and average registered as functions, the limits watched by SQLite's
// progress handler.
#include "host/query/sqlite_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <new>

#include "host/data/aggregate.h"
#include "host/data/connection.h"
#include "host/data/field_codec.h"
#include "host/data/pattern.h"
#include "host/data/table_file.h"
#include "host/query/host_value_function.h"
#include "host/query/qbe_values.h"
#include "host/query/sql_dialect.h"
#include "host/query/sql_plan.h"

namespace host::query {

namespace {

namespace tf = data::tablefile;

// One connection attaches at most this many files (SQLite's own limit is
// ten; the answer takes one).
constexpr std::size_t kMostFiles = 9;

// host_like(text, pattern, ignoreCase): the host's pattern match.
void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (!text || !pattern) return sqlite3_result_int(ctx, 0);
    std::string t(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    std::string p(pattern, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
    sqlite3_result_int(ctx, data::matchesPattern(t, p, sqlite3_value_int(argv[2]) != 0) ? 1 : 0);
}

// host_sum(x) and host_avg(x): the host's accumulator over the numbers,
// made in SQLite's aggregate memory (zeroed: not yet made) at the first row.
struct AccumulatorSlot {
    bool made;
    alignas(data::Accumulator) unsigned char bytes[sizeof(data::Accumulator)];
    data::Accumulator* get() { return std::launder(reinterpret_cast<data::Accumulator*>(bytes)); }
};

data::Accumulator::Options sumOptions() {
    data::Accumulator::Options o;
    o.minMax = false;
    o.zeroSum = true;
    return o;
}

void accumulate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* slot = static_cast<AccumulatorSlot*>(sqlite3_aggregate_context(ctx, sizeof(AccumulatorSlot)));
    if (!slot) return sqlite3_result_error_nomem(ctx);
    if (!slot->made) {
        new (slot->bytes) data::Accumulator(sumOptions());
        slot->made = true;
    }
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) slot->get()->addNumber(sqlite3_value_double(argv[0]));
}

void finish(sqlite3_context* ctx, data::AggregateKind kind) {
    auto* slot = static_cast<AccumulatorSlot*>(sqlite3_aggregate_context(ctx, 0));
    Value v;
    if (slot && slot->made) {
        v = slot->get()->result(kind);
        slot->get()->~Accumulator();
        slot->made = false;
    } else {
        v = data::Accumulator(sumOptions()).result(kind);  // no row: a sum of 0, no average
    }
    if (v.isBlank()) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, v.asNumber());
}

void sumFinal(sqlite3_context* ctx) { finish(ctx, data::AggregateKind::Sum); }
void avgFinal(sqlite3_context* ctx) { finish(ctx, data::AggregateKind::Avg); }

Result<> registerFunctions(sqlite3* db, HostValues* values) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(db, "host_like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr) ||
        sqlite3_create_function_v2(db, "host_sum", 1, flags, nullptr, nullptr, accumulate, sumFinal, nullptr) ||
        sqlite3_create_function_v2(db, "host_avg", 1, flags, nullptr, nullptr, accumulate, avgFinal, nullptr))
        return fail(std::string("the query's functions could not be registered: ") + sqlite3_errmsg(db));
    return registerHostValue(db, values);
}

// The limits, asked every few thousand steps of the statement.
struct Watch {
    const QueryLimits* limits = nullptr;
    sqlite3_int64 memoryAtStart = 0;
    Result<> stopped;
};

int progress(void* p) {
    auto* w = static_cast<Watch*>(p);
    const sqlite3_int64 used = sqlite3_memory_used() - w->memoryAtStart;
    w->stopped = w->limits->check(used > 0 ? static_cast<std::size_t>(used) : 0);
    return w->stopped ? 0 : 1;
}

// A failure of a statement, as its call gave it: the limits' own reason
// when they stopped it.
Failure sqlFailure(const Failure& f, const Watch& w) {
    if (!w.stopped) return w.stopped.failure();
    const int code = f.code & 0xFF;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return fail("the table is busy (another program is using it)", FailureKind::Busy);
    Failure out = fail("the query could not run: " + f.reason);
    out.code = f.code;
    return out;
}

Result<data::Stmt> prepared(data::Connection& c, const std::string& sql, const std::vector<data::StoredValue>& params,
                            const Watch& w) {
    auto q = c.prepare(sql);
    if (!q) return sqlFailure(q.failure(), w);
    for (std::size_t i = 0; i < params.size(); ++i) data::bindStored(*q, static_cast<int>(i) + 1, params[i]);
    return q;
}

Result<> run(data::Connection& c, const std::string& sql, const std::vector<data::StoredValue>& params,
             const Watch& w) {
    auto q = prepared(c, sql, params, w);
    HOST_TRY(q);
    for (;;) {
        auto row = q->step();
        if (!row) return sqlFailure(row.failure(), w);
        if (!*row) return {};
    }
}

Result<> exec(data::Connection& c, const std::string& sql, const Watch& w) {
    if (auto r = c.exec(sql); !r) return sqlFailure(r.failure(), w);
    return {};
}

// Ends a read transaction that was not committed.
struct ReadTransaction {
    data::Connection& c;
    bool open = false;
    ~ReadTransaction() {
        if (open) c.exec("ROLLBACK").discard();
    }
};

}  // namespace

std::optional<Result<QueryOutcome>> runInSqlite(const plan::Plan& plan, const QueryEnvironment& env) {
    bool selects = false;
    for (const plan::PlanBlock& b : plan.blocks) selects = selects || !b.selects.empty();
    if (plan.columns.empty() && plan.actions.empty() && !selects) return std::nullopt;
    std::map<const QueryTable*, SqlSource> sources;
    std::vector<std::filesystem::path> files;
    std::map<const QueryTable*, std::filesystem::path> pathOf;
    for (const plan::PlanBlock& b : plan.blocks) {
        if (sources.count(b.table)) continue;
        auto file = b.table->sqlFile();
        if (!file || files.size() == kMostFiles) return std::nullopt;
        SqlSource s;
        s.name = files.empty() ? "main" : "f" + std::to_string(files.size());
        for (std::size_t i = 0; i < b.table->structure().fields.size(); ++i) s.columns.push_back(tf::column(static_cast<int>(i)));
        s.identity = file->identity;
        s.sortKeys = file->sortKeys;
        s.key = file->key;
        s.order = file->order;
        sources.emplace(b.table, std::move(s));
        files.push_back(file->path);
        pathOf.emplace(b.table, file->path);
    }
    const SqliteDialect dialect;
    // The change rows' statements, each after the values it stores are
    // checked against their fields.
    std::vector<SqlSelect> changes;
    std::vector<std::filesystem::path> written;
    for (const plan::PlanRow& row : plan.actions) {
        auto change = changeSql(plan, row, sources, dialect);
        if (!change) return std::nullopt;
        changes.push_back(std::move(change).value());
        QueryTable* table = plan.blocks[row.block].table;
        for (const plan::NewValue& nv : row.newValues)
            if (nv.term.value && !isBlankValue(*nv.term.value))
                if (auto fits = table->checkValue(nv.field, *nv.term.value); !fits)
                    return fail("line " + std::to_string(row.row->line) + ", cell " + std::to_string(nv.cellNo) + ": " +
                                    fits.reason(),
                                fits.kind());
        // A change of the key names the key it would make twice: one that
        // sets only part of a key leaves it to the host's evaluator.
        const SqlSource& src = sources.at(table);
        if (setsPartOfKey(src, row)) return std::nullopt;
        const auto& path = pathOf.at(table);
        if (std::find(written.begin(), written.end(), path) == written.end()) written.push_back(path);
    }
    std::optional<SqlSelect> selection, found;
    if (!plan.columns.empty()) {
        auto sql = selectionSql(plan, sources, dialect);
        if (!sql) return std::nullopt;
        selection = std::move(sql).value();
    } else if (selects) {
        auto sql = foundSql(plan, sources, dialect);
        if (!sql) return std::nullopt;
        found = std::move(sql).value();
    }

    // An average shows two decimals more than the most any value of its
    // field has (a field with set decimals: its own), as the host writes the
    // values (15 significant digits; a whole number has none).
    auto averageDecimals = [&](data::Connection& c, const plan::Column& col, Watch& watch) -> Result<int> {
        const data::FieldType& source = plan.blocks[col.block].table->structure().fields[col.field].type;
        int most = source.decimals;
        if (most < 0) {
            const SqlSource& src = sources.at(plan.blocks[col.block].table);
            const std::string x = src.columns[static_cast<std::size_t>(col.field)];
            const std::string t = "rtrim(rtrim(CAST(" + x + " AS TEXT), '0'), '.')";
            auto q = prepared(c,
                              "SELECT MAX(CASE WHEN typeof(" + x + ") = 'real' AND instr(" + t + ", '.') > 0 AND instr(" +
                                  t + ", 'e') = 0 THEN length(" + t + ") - instr(" + t + ", '.') ELSE 0 END) FROM " +
                                  dialect.records(src.name),
                              {}, watch);
            HOST_TRY(q);
            auto row = q->step();
            if (!row) return sqlFailure(row.failure(), watch);
            most = *row ? static_cast<int>(numberOf(tf::readValue(*q, 0, data::FieldType{'I', 0})).value_or(0)) : 0;
        }
        return std::min(most + 2, data::kMaxShownDecimals);
    };
    auto answerStructure = [&](data::Connection& c, Watch& watch) -> Result<data::Structure> {
        data::Structure s;
        for (const plan::Column& col : plan.columns) {
            s.fields.push_back({col.name, col.type});
            if (col.calc == Calc::Average) {
                auto d = averageDecimals(c, col, watch);
                HOST_TRY(d);
                s.fields.back().type.decimals = *d;
            }
        }
        return s;
    };

    QueryOutcome out;
    out.inSqlite = true;
    HostValues hostValues;  // outlives the connection that calls on it
    // The first file is the connection's own database, so that a change of
    // several files commits as one (SQLite's journal over all of them).
    auto opened = data::Connection::open(files[0], data::Connection::Mode::Existing);
    if (!opened) return opened.failure();
    data::Connection& c = **opened;
    if (auto r = registerFunctions(c.db(), &hostValues); !r) return r.failure();
    Watch watch;
    if (env.limits) {
        watch.limits = env.limits;
        watch.memoryAtStart = sqlite3_memory_used();
        sqlite3_progress_handler(c.db(), 10000, progress, &watch);
    }
    for (std::size_t i = 1; i < files.size(); ++i)
        if (auto r = run(c, "ATTACH ?1 AS " + dialect.quote("f" + std::to_string(i)),
                         {data::StoredValue::ofText(files[i].string())}, watch);
            !r)
            return r.failure();

    // The changes, the reading and the answer's writing are one transaction:
    // kept together or not at all.
    ReadTransaction tx{c};
    if (env.answer && selection) {
        out.checked = true;
        auto s = answerStructure(c, watch);
        HOST_TRY(s);
        out.answerStructure = std::move(s).value();
        if (auto r = env.answer->create(out.answerStructure); !r) return r.failure();
        if (auto r = run(c, "ATTACH ?1 AS ans", {data::StoredValue::ofText(env.answer->aside().string())}, watch); !r)
            return r.failure();
        for (const char* pragma : {"PRAGMA ans.journal_mode=OFF", "PRAGMA ans.synchronous=OFF"})
            if (auto r = c.exec(pragma); !r) return r.failure();
    }
    HOST_TRY(exec(c, "BEGIN", watch));
    tx.open = true;
    // The files the changes write are held for writing from the start (an
    // empty write takes the file's write lock), the files only read are not:
    // a commit of one written file then needs no journal over several.
    for (const auto& [table, source] : sources)
        if (std::find(written.begin(), written.end(), pathOf.at(table)) != written.end())
            HOST_TRY(exec(c, "DELETE FROM " + dialect.records(source.name) + " WHERE 0", watch));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const plan::PlanRow& row = plan.actions[i];
        hostValues.start(changes[i].hostValues);
        if (auto r = run(c, changes[i].select, changes[i].params, watch); !r) {
            if (hostValues.failed) return *hostValues.failed;
            const int code = r.failure().code;
            if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) {
                const data::Structure& s = plan.blocks[row.block].table->structure();
                data::Record key(s.fields.size());
                for (const plan::NewValue& nv : row.newValues) key[nv.field] = nv.term.value ? *nv.term.value : Value();
                const auto& made = changes[i].hostValues;
                for (std::size_t k = 0; k < made.size(); ++k) key[made[k].value->field] = hostValues.last[k];
                const Failure f = tf::writeFailure(r.failure(), s, &key);
                return fail("line " + std::to_string(row.row->line) + ": " + f.reason, f.kind);
            }
            return fail("line " + std::to_string(row.row->line) + ": " + r.reason(), r.kind());
        }
        const RowKind kind = row.row->kind;
        (kind == RowKind::Delete ? out.deleted : kind == RowKind::Insert ? out.inserted : out.changed) +=
            sqlite3_changes(c.db());
    }
    if (selection && env.answer) {
        std::string columns;
        for (std::size_t i = 0; i < plan.columns.size(); ++i) columns += (i ? ", " : "") + tf::column(static_cast<int>(i));
        if (auto r = run(c, dialect.insertAnswer("ans", columns, selection->select, selection->order, selection->nColumns),
                         selection->params, watch);
            !r)
            return r.failure();
    } else if (selection) {
        out.checked = true;
        auto s = answerStructure(c, watch);
        HOST_TRY(s);
        out.answerStructure = std::move(s).value();
        auto q = prepared(c, "SELECT * FROM (" + selection->select + ") ORDER BY " + selection->order, selection->params,
                          watch);
        HOST_TRY(q);
        for (;;) {
            auto row = q->step();
            if (!row) return sqlFailure(row.failure(), watch);
            if (!*row) break;
            data::Record r;
            r.reserve(plan.columns.size());
            for (std::size_t i = 0; i < plan.columns.size(); ++i)
                r.push_back(tf::readValue(*q, static_cast<int>(i), plan.columns[i].type));
            out.answer.push_back(std::move(r));
        }
    }
    if (found) {
        // The first selecting block's fields of each record found, in its order.
        const plan::PlanBlock* first = nullptr;
        for (const plan::PlanBlock& b : plan.blocks)
            if (!first && !b.selects.empty()) first = &b;
        const data::Structure& s = first->table->structure();
        auto q = prepared(c, found->select, found->params, watch);
        HOST_TRY(q);
        for (;;) {
            auto row = q->step();
            if (!row) return sqlFailure(row.failure(), watch);
            if (!*row) break;
            data::Record r;
            r.reserve(first->fields.size());
            for (std::size_t i = 0; i < first->fields.size(); ++i)
                r.push_back(tf::readValue(*q, static_cast<int>(i), s.fields[first->fields[i]].type));
            out.answer.push_back(std::move(r));
        }
    }
    HOST_TRY(exec(c, "COMMIT", watch));
    tx.open = false;
    if (out.changes())
        for (const auto& file : written) data::stampCounterFor(file)->fetch_add(1);  // views read the change
    if (selection && env.answer) {
        if (auto r = c.exec("DETACH ans"); !r) return r.failure();
        if (auto r = env.answer->finish(); !r) return r.failure();
    }
    return out;
}

}  // namespace host::query
