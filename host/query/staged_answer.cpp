// Staging an answer's rows in a temporary table of the answer's own
// connection and sorting them out of it with one statement (see
// staged_answer.h).
#include "host/query/staged_answer.h"

#include "host/data/table_file.h"
#include "host/query/sql_dialect.h"
#include "host/query/qbe_values.h"
#include "host/query/sql_plan.h"

namespace host::query {

namespace tf = data::tablefile;

StagedAnswer::StagedAnswer(const plan::Plan& plan, const data::Structure& answer, AnswerFile* file,
                           std::unique_ptr<data::Connection> c)
    : plan_(plan), answer_(answer), file_(file), c_(std::move(c)) {}

Result<std::unique_ptr<StagedAnswer>> StagedAnswer::open(const plan::Plan& plan, const data::Structure& answer,
                                                         AnswerFile* file) {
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
    for (const char* pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA temp_store=FILE"})
        HOST_TRY(conn.exec(pragma));
    HOST_TRY(conn.exec("CREATE TEMP TABLE staged(" + columns + ")"));
    HOST_TRY(conn.exec("BEGIN"));
    auto staged = std::make_unique<StagedAnswer>(plan, answer, file, std::move(c).value());
    auto insert = staged->c_->prepare("INSERT INTO temp.staged VALUES(" + params + ")");
    if (!insert) return fail("the answer could not be written: " + insert.reason());
    staged->insert_ = std::move(insert).value();
    return staged;
}

Result<> StagedAnswer::add(const data::Record& row) {
    for (std::size_t i = 0; i < row.size(); ++i) tf::bindValue(insert_, static_cast<int>(i) + 1, answer_.fields[i].type, row[i], false);
    auto done = insert_.step();
    insert_.reset();
    if (!done) return fail("the answer could not be written: " + done.reason());
    return {};
}

Result<std::vector<data::Record>> StagedAnswer::finish(const QueryLimits* limits, std::size_t heldBefore) {
    insert_ = data::Stmt();
    const SqliteDialect dialect;
    std::string outputs, columns;
    for (std::size_t i = 0; i < answer_.fields.size(); ++i) {
        const std::string c = tf::column(static_cast<int>(i));
        outputs += (i ? ", " : "") + c + " AS a" + std::to_string(i);
        columns += (i ? ", " : "") + c;
    }
    const std::string select =
        std::string("SELECT ") + (plan_.keepDuplicates ? "" : "DISTINCT ") + outputs + " FROM temp.staged";
    const std::string order = answerOrder(plan_, dialect);
    std::vector<data::Record> rows;
    if (file_) {
        HOST_TRY(c_->exec(dialect.insertAnswer("main", columns, select, order, static_cast<int>(answer_.fields.size()))));
    } else {
        auto statement = c_->prepare("SELECT * FROM (" + select + ") ORDER BY " + order);
        if (!statement) return fail("the answer could not be sorted: " + statement.reason());
        data::Stmt& q = *statement;
        std::size_t held = heldBefore;
        for (;;) {
            auto row = q.step();
            if (!row) return fail("the answer could not be sorted: " + row.reason());
            if (!*row) break;
            data::Record r;
            for (std::size_t i = 0; i < answer_.fields.size(); ++i) r.push_back(tf::readValue(q, static_cast<int>(i), answer_.fields[i].type));
            held += heldBytes(r);
            rows.push_back(std::move(r));
            if (limits && rows.size() % 4096 == 0) HOST_TRY(limits->check(held));
        }
    }
    HOST_TRY(c_->exec("COMMIT"));
    HOST_TRY(c_->exec("DROP TABLE temp.staged"));
    c_.reset();
    if (file_) HOST_TRY(file_->finish());
    return rows;
}

}  // namespace host::query
