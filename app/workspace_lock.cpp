// The workspace lock: an advisory lock on zorbel.lock in the workspace, taken at
// start and held until the program ends, so two programs never share one workspace.
#include "app/workspace_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace app {

host::Result<WorkspaceLock> WorkspaceLock::acquire(const std::filesystem::path& workspace) {
    host::FileDescriptor fd(::open(fileOf(workspace).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid()) return WorkspaceLock(host::FileDescriptor());
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) return host::fail(kAlreadyRunning, host::FailureKind::Busy);
        return WorkspaceLock(host::FileDescriptor());  // a file system without locks
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) == 0) {
        ssize_t n = ::pwrite(fd.get(), pid.data(), pid.size(), 0);
        (void)n;  // the id is for people; the lock is what counts
    }
    return WorkspaceLock(std::move(fd));
}

}  // namespace app
