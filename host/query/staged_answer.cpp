// Staging an answer's rows in a temporary table of the answer's own
// connection and sorting them out of it with one statement (see
// staged_answer.h).
#include "host/query/staged_answer.h"

#include <sqlite3.h>

#include "host/data/table_file.h"
#include "host/query/sql_dialect.h"
#include "host/query/qbe_values.h"
#include "host/query/sql_plan.h"

namespace host::query {

namespace tf = data::tablefile;

namespace {

// The caller's limits over the sorting statement, asked every few thousand
// of its steps: the first failure stops it and is what the sort gives.
struct SortWatch {
    const QueryLimits* limits;
    // Bytes held by the caller plus those of the rows given back so far; finish raises it while
    // the statement runs, so the next look sees them.
    std::size_t held;
    Result<> stopped;
};

// SQLite calls this between steps, and a return other than 0 interrupts the statement. The reason
// is kept in `stopped`, since SQLite itself would report only an interruption.
int watchSort(void* p) {
    auto* w = static_cast<SortWatch*>(p);
    w->stopped = w->limits->check(w->held);
    return w->stopped ? 0 : 1;
}

}  // namespace

StagedAnswer::StagedAnswer(const plan::Plan& plan, const data::Structure& answer, AnswerFile* file,
                           std::unique_ptr<data::Connection> c)
    : plan_(plan), answer_(answer), file_(file), c_(std::move(c)) {}

// Leaves the object ready for add: table made, transaction open, insert prepared. The plan is held
// by reference and the file by pointer, so both must outlive it.
Result<std::unique_ptr<StagedAnswer>> StagedAnswer::open(const plan::Plan& plan, const data::Structure& answer,
                                                         AnswerFile* file) {
    // The file has to be there first, because the connection below opens it as an existing one.
    if (file) HOST_TRY(file->create(answer));
    auto c = data::Connection::open(file ? file->aside() : std::filesystem::path(":memory:"),
                                    file ? data::Connection::Mode::Existing : data::Connection::Mode::CreateIfMissing);
    HOST_TRY(c);
    data::Connection& conn = **c;
    std::string columns, params;
    for (std::size_t i = 0; i < answer.fields.size(); ++i) {
        columns += (i ? ", " : "") + tf::column(static_cast<int>(i));
        params += i ? ", ?" : "?";
    }
    // These come before BEGIN and the temporary table: SQLite won't change the journal mode inside
    // a transaction, and a change of temp_store drops the temporary tables there are.
    for (const char* pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA temp_store=FILE"})
        HOST_TRY(conn.exec(pragma));
    HOST_TRY(conn.exec("CREATE TEMP TABLE staged(" + columns + ")"));
    // One transaction spans all the adds up to the COMMIT in finish, so that no row pays for a
    // transaction of its own.
    HOST_TRY(conn.exec("BEGIN"));
    auto staged = std::make_unique<StagedAnswer>(plan, answer, file, std::move(c).value());
    auto insert = staged->c_->prepare("INSERT INTO temp.staged VALUES(" + params + ")");
    if (!insert) return fail("the answer could not be written: " + insert.reason());
    staged->insert_ = std::move(insert).value();
    return staged;
}

// The row must hold its values in the order of the answer's fields. The statement is reset even
// after a failed step, before the outcome is looked at.
Result<> StagedAnswer::add(const data::Record& row) {
    for (std::size_t i = 0; i < row.size(); ++i) tf::bindValue(insert_, static_cast<int>(i) + 1, answer_.fields[i].type, row[i], false);
    auto done = insert_.step();
    insert_.reset();
    if (!done) return fail("the answer could not be written: " + done.reason());
    return {};
}

// Can be called once only, since it gives up the insert statement and the connection. With an
// answer file the returned list is empty.
Result<std::vector<data::Record>> StagedAnswer::finish(const QueryLimits* limits, std::size_t heldBefore) {
    // The insert must be finalized before its table is dropped and the connection closed.
    insert_ = data::Stmt();
    const SqliteDialect dialect;
    std::string outputs, columns;
    for (std::size_t i = 0; i < answer_.fields.size(); ++i) {
        const std::string c = tf::column(static_cast<int>(i));
        // The names a0, a1 and so on are the ones the outer SELECT below sees, so its ORDER BY has
        // to go by them.
        outputs += (i ? ", " : "") + c + " AS a" + std::to_string(i);
        columns += (i ? ", " : "") + c;
    }
    const std::string select =
        std::string("SELECT ") + (plan_.keepDuplicates ? "" : "DISTINCT ") + outputs + " FROM temp.staged";
    const std::string order = answerOrder(plan_, dialect);
    std::vector<data::Record> rows;
    // A scope of its own, so that the sorting statement is finalized and the handler taken off
    // before COMMIT and the drop.
    auto sorted = [&]() -> Result<> {
        SortWatch watch{limits, heldBefore, {}};
        if (limits) sqlite3_progress_handler(c_->db(), 10000, watchSort, &watch);
        struct Unwatch {
            sqlite3* db;
            // The handler points at `watch`, a local, so it must be gone on every way out.
            // Declared after `watch`, this guard is destroyed before it.
            ~Unwatch() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
        } unwatch{c_->db()};
        if (file_) {
            auto done = c_->exec(dialect.insertAnswer("main", columns, select, order, static_cast<int>(answer_.fields.size())));
            // Asked before the statement's own outcome, so that the caller gets the limit's
            // failure and not SQLite's interruption.
            if (!watch.stopped) return watch.stopped;
            return done;
        }
        auto statement = c_->prepare("SELECT * FROM (" + select + ") ORDER BY " + order);
        if (!statement) return fail("the answer could not be sorted: " + statement.reason());
        data::Stmt& q = *statement;
        for (;;) {
            auto row = q.step();
            if (!watch.stopped) return watch.stopped;
            if (!row) return fail("the answer could not be sorted: " + row.reason());
            if (!*row) return {};
            data::Record r;
            for (std::size_t i = 0; i < answer_.fields.size(); ++i) r.push_back(tf::readValue(q, static_cast<int>(i), answer_.fields[i].type));
            watch.held += heldBytes(r);
            rows.push_back(std::move(r));
            // Once sorted, rows can come back in few steps, so the memory is also checked by
            // count, at 4096, 8192 and so on.
            if (limits && rows.size() % 4096 == 0) HOST_TRY(limits->check(watch.held));
        }
    }();
    HOST_TRY(sorted);
    HOST_TRY(c_->exec("COMMIT"));
    HOST_TRY(c_->exec("DROP TABLE temp.staged"));
    // The connection is closed before the file is finished, so that nothing still has it open.
    c_.reset();
    if (file_) HOST_TRY(file_->finish());
    return rows;
}

}  // namespace host::query
