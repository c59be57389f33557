// The read buffer of a .dbf's records: one pread fills it with a run of
// records, and a write of one of them reads that one again.
#include "host/data/dbase/record_window.h"

#include <algorithm>
#include <cstring>

namespace host::data::dbase {

namespace {

constexpr std::size_t kWindowBytes = 256 * 1024;
constexpr std::uint32_t kMostRecords = 4096;

}  // namespace

std::uint32_t RecordWindow::recordsFor(std::size_t recordSize) {
    const std::size_t fit = recordSize == 0 ? kMostRecords : kWindowBytes / recordSize;
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(fit, 1, kMostRecords));
}

Result<> RecordWindow::fill(const DbfFile& f, std::uint32_t first, std::uint32_t count) {
    count_ = 0;
    HOST_TRY(f.readRaw(first, count, bytes_));
    first_ = first;
    count_ = count;
    size_ = f.header().recordSize;
    return {};
}

Result<> RecordWindow::reread(const DbfFile& f, std::uint32_t n) {
    if (!covers(n)) return {};
    std::string one;
    if (auto read = f.readRaw(n, 1, one); !read) {
        clear();
        return read;
    }
    std::memcpy(bytes_.data() + std::size_t(n - first_) * size_, one.data(), size_);
    return {};
}

}  // namespace host::data::dbase
