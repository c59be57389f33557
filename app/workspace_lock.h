// One program per workspace. The launcher keeps its state in tables of the
// workspace, so two programs on one workspace would mix their file lists and
// histories. A program holds the lock file `zorbel.lock` in the workspace's
// root (beside `aliases`) while it runs: an advisory lock of the operating
// system on an open file, which ends with the program however it ends, so a
// lock left by a program that died is simply taken over. The file holds the
// holder's process id, for a person to read.
#pragma once

#include <filesystem>
#include <utility>

#include "host/core/file_descriptor.h"
#include "host/core/result.h"

namespace app {

inline constexpr const char* kAlreadyRunning = "Zorbel is already running on this workspace";

class WorkspaceLock {
public:
    // Takes the lock of a workspace. A failure of kind Busy (reason
    // kAlreadyRunning) when another program holds it. A workspace whose
    // lock file cannot be made (a folder that cannot be written) is not
    // locked; the program runs without the lock.
    static host::Result<WorkspaceLock> acquire(const std::filesystem::path& workspace);

    bool held() const { return fd_.valid(); }
    static std::filesystem::path fileOf(const std::filesystem::path& workspace) { return workspace / "zorbel.lock"; }

private:
    explicit WorkspaceLock(host::FileDescriptor fd) : fd_(std::move(fd)) {}
    // Closing it, when the lock object ends, ends the lock; the file stays
    // for the next program.
    host::FileDescriptor fd_;
};

}  // namespace app
