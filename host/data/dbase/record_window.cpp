// The read buffer of a .dbf's records: one pread fills it with a run of
// records, and a write of one of them reads that one again.
#include "host/data/dbase/record_window.h"

#include <algorithm>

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
    // The buffer only grows: a page after a scan's run reads into its room.
    const std::size_t bytes = std::size_t(count) * f.header().recordSize;
    if (bytes_.size() < bytes) bytes_.resize(bytes);
    HOST_TRY(f.readRaw(first, count, bytes_.data()));
    first_ = first;
    count_ = count;
    size_ = f.header().recordSize;
    return {};
}

Result<> RecordWindow::reread(const DbfFile& f, std::uint32_t n) {
    if (!covers(n)) return {};
    if (auto read = f.readRaw(n, 1, bytes_.data() + std::size_t(n - first_) * size_); !read) {
        clear();
        return read;
    }
    return {};
}

}  // namespace host::data::dbase
