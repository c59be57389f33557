// The rows of a checked answer as the host's evaluator makes them, handed
// over one at a time to SQLite, which holds them (in a temporary table that
// spills to the disk) and at the end sorts them into the answer's order and
// keeps each once unless duplicates are kept: into the new answer file, or
// back into memory for a caller without one.
#pragma once

#include <memory>
#include <vector>

#include "host/core/result.h"
#include "host/data/connection.h"
#include "host/query/answer_file.h"
#include "host/query/qbe_plan.h"
#include "host/query/query_limits.h"

namespace host::query {

class StagedAnswer {
public:
    // `file` may be null: the rows then come back from finish().
    static Result<std::unique_ptr<StagedAnswer>> open(const plan::Plan& plan, const data::Structure& answer,
                                                      AnswerFile* file);

    Result<> add(const data::Record& row);
    // Sorts the rows into the answer file (giving none) or gives them back;
    // the sort runs within `limits` (when given), and the rows given back
    // count against its memory beside the `heldBefore` bytes.
    Result<std::vector<data::Record>> finish(const QueryLimits* limits = nullptr, std::size_t heldBefore = 0);

    StagedAnswer(const plan::Plan& plan, const data::Structure& answer, AnswerFile* file,
                 std::unique_ptr<data::Connection> c);

private:
    const plan::Plan& plan_;
    data::Structure answer_;
    AnswerFile* file_;
    std::unique_ptr<data::Connection> c_;
    data::Stmt insert_;
};

}  // namespace host::query
