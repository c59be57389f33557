// The files that wait for their sync, and the sync itself (fdatasync of each).
#include "host/data/later_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "host/core/file_descriptor.h"

namespace host::data {

namespace {

std::mutex& guard() {
    static std::mutex m;
    return m;
}

// Call with guard() held, for as long as the reference is used. Being a set, it holds a path
// registered twice only once.
std::set<std::filesystem::path>& waiting() {
    static std::set<std::filesystem::path> files;
    return files;
}

}  // namespace

void syncLater(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> lock(guard());
    waiting().insert(file);
}

bool filesWaitForSync() {
    std::lock_guard<std::mutex> lock(guard());
    return !waiting().empty();
}

namespace {
void fdatasyncFile(const std::filesystem::path& f) {
    FileDescriptor fd(::open(f.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.valid()) ::fdatasync(fd.get());
}
}  // namespace

void syncFile(const std::filesystem::path& file) {
    {
        std::lock_guard<std::mutex> lock(guard());
        // Erased before the sync, not after: a syncLater() that comes in while the disk is written
        // then queues the file again instead of being lost.
        waiting().erase(file);
    }
    fdatasyncFile(file);
}

void syncPendingFiles() {
    std::set<std::filesystem::path> files;
    {
        std::lock_guard<std::mutex> lock(guard());
        // The swap empties the shared set, so the slow syncs below run without the lock and hold
        // up no syncLater().
        files.swap(waiting());
    }
    for (const auto& f : files) fdatasyncFile(f);
}

}  // namespace host::data
