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
    int fd = ::open(fileOf(workspace).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return WorkspaceLock(-1);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return host::fail(kAlreadyRunning, host::FailureKind::Busy);
        return WorkspaceLock(-1);  // a file system without locks
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)n;  // the id is for people; the lock is what counts
    }
    return WorkspaceLock(fd);
}

WorkspaceLock& WorkspaceLock::operator=(WorkspaceLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

WorkspaceLock::~WorkspaceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing ends the lock; the file stays for the next program
}

}  // namespace app
