// A query by example as programs use it: parse its text, bind its "~name"
// variables, run it on the tables its host names reach. The language and
// what a run does are described in qbe_syntax.h and qbe_engine.h.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/data/host_names.h"
#include "host/data/structure.h"
#include "host/query/qbe_engine.h"
#include "host/query/qbe_syntax.h"

namespace host::query {

class Query {
public:
    static Result<Query> parse(const std::string& text);

    // Binds "~name" (given without the tilde) to a program value.
    void bind(const std::string& name, const Value& v);
    // Letter case ignored in text criteria (the host's case setting).
    void setIgnoreCase(bool on) { ignoreCase_ = on; }

    // A checked query's answer goes to this file as part of the run: the
    // query's changes are kept only when its answer could be made, and the
    // answer replaces the file only when they were kept. A failure given
    // instead (there is no place for an answer) fails a checked query
    // before anything changes. `beforeReplace` runs just before the new
    // answer replaces the old file (a view on it closes).
    void answerTo(Result<std::filesystem::path> file, std::function<void()> beforeReplace = {});

    // Limits on the next runs (a script's remaining time and memory).
    void setLimits(QueryLimits limits) { limits_ = std::move(limits); }
    // Runs the query in the host's own evaluator even where SQLite could
    // run it (to compare the two).
    void runInHost(bool on) { inHost_ = on; }

    // Runs the query: its changes in one transaction per table, kept only
    // when every row ran; then its answer. A query that can't run changes
    // nothing and gives the reason.
    Result<> executeQBE(const data::HostNames& names);

    // The last run's answer rows (see QueryOutcome) and what it changed.
    const std::vector<data::Record>& answer() const { return outcome_.answer; }
    const QueryOutcome& outcome() const { return outcome_; }

private:
    QueryText text_;
    std::map<std::string, Value> vars_;
    bool ignoreCase_ = false;
    std::optional<Result<std::filesystem::path>> answerFile_;
    std::function<void()> beforeReplace_;
    std::optional<QueryLimits> limits_;
    bool inHost_ = false;
    QueryOutcome outcome_;
};

}  // namespace host::query
