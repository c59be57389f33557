// A query by example as programs use it: parse its text, bind its "~name"
// variables, run it on the tables its host names reach. The language and
// what a run does are described in qbe_syntax.h and qbe_engine.h.
#pragma once

#include <map>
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
    QueryOutcome outcome_;
};

}  // namespace host::query
