// The rollback file of a dBASE table: a write that changes many records (a
// query's changes, a pack) has no transaction, so before its first byte
// changes the old bytes it will change go to `.NAME~zorbel-rollback` beside
// the table: the table's old header, length and end, the old bytes of each
// record it changes, the memo file's old header and length, then a mark and
// a checksum, synced. The write then goes in place and the rollback file is
// removed last. The table's write lock is held all the while, so a rollback
// file found under the lock belongs to a program that died: a complete one
// is played back (the table is as before that write), one without its mark
// (the program died before its write began) is only removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "host/core/result.h"

namespace host::data::dbase {

class RollbackFile {
public:
    // `.NAME~zorbel-rollback` beside the table file NAME.
    static std::filesystem::path pathFor(const std::filesystem::path& table);

    // Byte ranges of the table file: offset and length.
    using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

    // Saves the old bytes of `ranges` of the table (its first `headerBytes`
    // and everything past `recordsEnd` are saved always) and of its memo
    // file `memo` (empty when it has none), and syncs the rollback file.
    static Result<RollbackFile> save(const std::filesystem::path& table, std::uint64_t headerBytes,
                                     std::uint64_t recordsEnd, Ranges ranges, const std::filesystem::path& memo);

    RollbackFile(RollbackFile&&) noexcept;
    RollbackFile& operator=(RollbackFile&&) noexcept;
    ~RollbackFile();

    // The write is on the disk: the rollback file goes.
    Result<> remove();
    // The write failed: the old bytes go back, then the rollback file goes.
    Result<> playBack();

    // What a program that died during its write left: plays back a complete
    // rollback file of `table`, removes one without its mark; nothing when
    // there is none. A marked one whose checksum fails is damaged: it
    // fails, and both files stay as they are. The caller holds the table's
    // write lock.
    static Result<> recover(const std::filesystem::path& table);

private:
    RollbackFile() = default;
    std::filesystem::path path_, table_;
    bool open_ = false;
};

}  // namespace host::data::dbase
