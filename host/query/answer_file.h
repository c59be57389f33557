// A query's answer file, written in two steps so that it takes its place
// together with the query's changes: the new answer is made whole under a
// name of its own beside the old one (which stays as it was), then renamed
// over it. A reader finds the previous answer or the new one, never a part;
// an answer that never takes its place is removed.
#pragma once

#include <filesystem>
#include <vector>

#include "host/core/result.h"
#include "host/data/structure.h"
#include "host/data/table.h"

namespace host::query {

class AnswerFile {
public:
    explicit AnswerFile(std::filesystem::path target);
    ~AnswerFile();
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // Where the new answer is made until it takes its place.
    const std::filesystem::path& aside() const { return aside_; }

    // Makes the new answer, an unkeyed table with these fields, under the
    // aside name: empty (for a statement that fills it) or with these
    // records. Fails, writing nothing, when the answer could not take its
    // place (a folder of its name stands there).
    Result<> create(const data::Structure& structure);
    Result<> write(const data::Structure& structure, const std::vector<data::Record>& records);
    // Syncs the new answer to the disk; call once it is filled.
    Result<> finish();
    // Renames the new answer over the old one.
    Result<> place();

private:
    Result<data::Table> make(const data::Structure& structure);
    void drop();
    std::filesystem::path target_, aside_;
    bool made_ = false;
};

// Writes an answer in one go: a new unkeyed table in `file` (replacing one
// that is there) with these fields and records.
Result<> writeAnswerTable(const std::filesystem::path& file, const data::Structure& structure,
                          const std::vector<data::Record>& records);

}  // namespace host::query
