// Running a query on the tables that host names reach.
#include "host/query/query.h"

#include <filesystem>
#include <memory>

#include "host/core/text.h"
#include "host/data/file_key.h"
#include "host/data/server/server_link.h"
#include "host/data/table_access.h"

namespace host::query {

// A parse failure is passed on unchanged, so a Query that exists holds a text that parsed.
Result<Query> Query::parse(const std::string& text) {
    auto t = parseQueryText(text);
    HOST_TRY(t);
    Query q;
    q.text_ = std::move(t).value();
    return q;
}

// The name is folded, so "Total" and "TOTAL" are one variable and a second bind replaces the first
// value. Bindings stay for later runs.
void Query::bind(const std::string& name, const Value& v) { vars_[foldCase(name)] = v; }

void Query::answerTo(Result<std::filesystem::path> file, std::function<void()> beforeReplace) {
    answerFile_ = std::move(file);
    beforeReplace_ = std::move(beforeReplace);
}

Result<> Query::executeQBE(const data::HostNames& names) {
    // Cleared first, so a run that fails in runQuery leaves no rows of the run before it.
    outcome_ = {};
    // One table object per file, however many blocks name it.
    std::map<std::string, std::unique_ptr<QueryTable>> open;  // by fileKey
    QueryEnvironment env;
    env.variables = vars_;
    env.ignoreCase = ignoreCase_;
    env.inHost = inHost_;
    if (limits_) env.limits = &*limits_;
    // The engine gets raw pointers; `open` owns the tables until this function returns. Two
    // aliases of one file give the same key and so share one table object and its one change.
    env.table = [&](const std::string& name) -> Result<QueryTable*> {
        auto path = names.resolve(name, data::kTableExt);
        if (!path) return fail("the table " + name + " can't be found (its alias is not defined)");
        const std::string key = data::fileKey(*path);
        if (auto it = open.find(key); it != open.end()) return it->second.get();
        auto t = data::tableKindOf(*path) == data::TableKind::Server ? openServerQueryTable(*path) : openQueryTable(*path);
        if (!t) return fail("the table " + name + " can't be opened: " + t.reason());
        return (open[key] = std::move(t).value()).get();
    };
    std::optional<AnswerFile> answer;
    if (answerFile_ && *answerFile_) env.answer = &answer.emplace(**answerFile_);
    if (answerFile_ && !*answerFile_) env.noAnswer = answerFile_->reason();
    // Statements on a server stop when the limits say so.
    std::optional<data::server::StatementGuard> guard;
    // check() is called without a byte count, so here only the deadline and the caller's question
    // can stop a statement, never the memory budget.
    if (limits_)
        guard.emplace([&]() -> std::optional<std::string> {
            if (auto r = limits_->check(); !r) return r.reason();
            return std::nullopt;
        });
    auto out = runQuery(text_, env);
    HOST_TRY(out);
    outcome_ = std::move(out).value();
    // Reached only after runQuery succeeded, so a failed run leaves the old answer file in place
    // and beforeReplace_ uncalled.
    if (outcome_.checked && answer) {
        if (beforeReplace_) beforeReplace_();
        HOST_TRY(answer->place());
    }
    return {};
}

}  // namespace host::query
