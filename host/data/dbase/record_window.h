// A read buffer over a .dbf's records: the bytes of a run of consecutive
// records, read with one pread, so that a scan or a page takes its records
// from memory and goes to the file once a run, not once a record. It holds
// what the file held when it was read; its owner decides when that is no
// longer good enough (dbase_table.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/result.h"
#include "host/data/dbase/dbf_file.h"

namespace host::data::dbase {

class RecordWindow {
public:
    // Records a window holds at most for records of `recordSize` bytes:
    // some thousands, fewer for wide records, so it stays near 256 KB.
    static std::uint32_t recordsFor(std::size_t recordSize);

    // Reads records [first, first + count) of the file; a failure empties it.
    Result<> fill(const DbfFile& f, std::uint32_t first, std::uint32_t count);
    // Reads record `n` again where the window holds it (after a write of it).
    Result<> reread(const DbfFile& f, std::uint32_t n);
    void clear() { count_ = 0; }

    bool covers(std::uint32_t n) const { return n >= first_ && n - first_ < count_; }
    std::uint32_t first() const { return first_; }
    std::uint32_t count() const { return count_; }
    // Record `n`'s bytes, flag first; only for a record it covers.
    std::string_view record(std::uint32_t n) const {
        return std::string_view(bytes_).substr(std::size_t(n - first_) * size_, size_);
    }

private:
    std::string bytes_;
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;
    std::size_t size_ = 0;
};

}  // namespace host::data::dbase
