// RawFile: a file descriptor owned by one object, with reads and writes at an
// offset that move every byte or fail with the system's reason.
#include "host/data/dbase/raw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/data/busy.h"

namespace host::data::dbase {

namespace {

// Reads errno, so it belongs right after the system call that failed, before another call can
// overwrite it.
Failure systemFailure(const std::string& what) { return fail(what + ": " + std::strerror(errno)); }

}  // namespace

Result<RawFile> RawFile::open(const std::filesystem::path& file, Access access) {
    FileDescriptor fd(::open(file.c_str(), (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!fd.valid()) return systemFailure("cannot open " + file.filename().string());
    struct stat st {};
    // Asks the open descriptor, not the path, so the answer is about the very file that was
    // opened. A directory can be opened read-only, so it is turned away here.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(file.filename().string() + " is not a file");
    RawFile f;
    f.fd_ = std::move(fd);
    return f;
}

Result<RawFile> RawFile::create(const std::filesystem::path& file) {
    // O_TRUNC drops the contents of a file already there at once, before the first write.
    FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid()) return systemFailure("cannot create " + file.filename().string());
    RawFile f;
    f.fd_ = std::move(fd);
    return f;
}

Result<std::uint64_t> RawFile::size() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return systemFailure("cannot read the file's size");
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t RawFile::inode() const {
    struct stat st {};
    // Gives 0 when the system cannot answer, where state() reports a failure.
    if (::fstat(fd_.get(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_ino);
}

Result<RawFile::State> RawFile::state() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return systemFailure("cannot read the file's state");
    // The values are matched by position, so their order has to stay that of State's members.
    return State{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size),
                 static_cast<std::uint64_t>(st.st_nlink), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                 st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

Result<std::string> RawFile::read(std::uint64_t offset, std::size_t count) const {
    std::string out;
    HOST_TRY(readInto(offset, count, out));
    return out;
}

Result<> RawFile::readInto(std::uint64_t offset, std::size_t count, std::string& out) const {
    // The string is given its full size first so that pread can fill it directly, then is cut to
    // what arrived. After a failure its contents mean nothing.
    out.resize(count);
    auto done = readInto(offset, count, out.data());
    if (!done) return done.failure();
    out.resize(*done);
    return {};
}

Result<std::size_t> RawFile::readInto(std::uint64_t offset, std::size_t count, char* to) const {
    std::size_t done = 0;
    while (done < count) {
        // One call may move fewer bytes than asked: if 200 of 512 arrive, the next asks for 312 at
        // offset + 200.
        const ssize_t n = ::pread(fd_.get(), to + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemFailure("cannot read the file");
        }
        // The end of the file is no failure; the caller sees it from a count smaller than asked.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<> RawFile::write(std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A failure midway leaves the bytes already written in place, so a caller that needs all
        // or nothing has to save the old bytes first.
        const ssize_t n = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemFailure("cannot write the file");
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<> RawFile::truncate(std::uint64_t size) {
    // A size above the present one lengthens the file with zeros.
    if (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) return systemFailure("cannot shorten the file");
    return {};
}

namespace {

bool ofdLock(int fd, short type) {
    // Zeroing the struct also clears l_pid, which the OFD commands require to be 0.
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;  // the whole file, however long it grows
    // Tries without waiting, repeating only after a signal. On false, errno still holds the
    // reason, which lock() reads.
    while (::fcntl(fd, F_OFD_SETLK, &l) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

Result<> RawFile::lock(int timeoutMs) {
    // F_OFD_SETLKW has no time limit: the wait is a try every millisecond
    // or less until the limit, as the busy handler of the host's own tables waits.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(100);
    while (!ofdLock(fd_.get(), F_WRLCK)) {
        // These two codes mean another holder has the lock; another error would not pass with
        // waiting, so it ends the wait at once.
        if (errno != EAGAIN && errno != EACCES) return systemFailure("cannot lock the file");
        // Tested after a failed try, so a limit of 0 still makes one attempt.
        if (Clock::now() >= until) return fail(kBusyReason, FailureKind::Busy);
        std::this_thread::sleep_for(pause);
        // The pauses run 100, 200, 400, 800, then 1000 microseconds.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(1));
    }
    return {};
}

void RawFile::unlock() {
    if (fd_.valid()) ofdLock(fd_.get(), F_UNLCK);
}

Result<> RawFile::sync() {
    // fdatasync also flushes a changed file length, without which appended bytes could not be read
    // back.
    if (::fdatasync(fd_.get()) != 0) return systemFailure("cannot write the file to the disk");
    return {};
}

}  // namespace host::data::dbase
