// A dBASE memo file (.dbt): blocks of 512 bytes (dBASE IV: of the size its
// header gives), block 0 being the header with the number of the next free
// block. A dBASE III memo is its text ended by 0x1A 0x1A; a dBASE IV memo
// starts with FF FF 08 00 and its length. Memos are only ever appended:
// a changed memo goes to new blocks past the end of the file and the old
// blocks are left unused, so a kill during a write leaves every memo that
// a record points at as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/core/result.h"
#include "host/data/dbase/raw_file.h"

namespace host::data::dbase {

class MemoFile {
public:
    static Result<MemoFile> open(const std::filesystem::path& file, bool dBase4, RawFile::Access access);
    static Result<MemoFile> create(const std::filesystem::path& file, bool dBase4);

    // The memo's bytes (in the table's code page) starting at `block`.
    Result<std::string> read(std::uint32_t block) const;
    // Whether a memo can start at `block`, without reading it: fails for a
    // block past the end of the file and, in dBASE IV, for a memo whose
    // length is damaged or runs past the end.
    Result<> check(std::uint32_t block) const;
    // Writes a memo into new blocks and gives the first one's number.
    Result<std::uint32_t> append(const std::string& bytes, bool sync);
    Result<> sync() { return file_.sync(); }
    // Drops every memo (the table was emptied).
    Result<> clear();

private:
    RawFile file_;
    std::string name_;  // the file's name, as failures give it
    bool dBase4_ = false;
    std::uint32_t blockSize_ = 512;
};

}  // namespace host::data::dbase
