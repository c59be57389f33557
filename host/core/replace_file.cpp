// Replacing a file through a temporary file beside it (see replace_file.h):
// the temporary's name and lock, the checks on the target, the durability
// steps (sync of the file, rename, sync of the folder) and the removal of
// temporaries that a killed writer left.
#include "host/core/replace_file.h"

#include "host/core/file_descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = "~zorbel-";
constexpr std::string_view kRollback = "rollback";

// The lock a writer holds on its temporary file while it lives: byte 0 only,
// so that a database written there keeps the ranges its own locks use.
bool lockByteZero(int fd, bool wait) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) == 0;
}

std::string errnoText() { return std::strerror(errno); }

fs::path folderOf(const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); }

void syncFolder(const fs::path& folder) {
    FileDescriptor d(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.valid()) ::fsync(d.get());
}

void removeWithSideFiles(const fs::path& p) {
    for (const char* side : {"", "-journal", "-wal", "-shm"})
        ::unlink((p.string() + side).c_str());
}

// What may not be replaced: a folder, a file that is not a regular one, a
// read-only one. Nothing is said of a file that is not there yet.
Result<> checkReplaceable(const fs::path& target, struct stat& st, bool& exists) {
    exists = ::stat(target.c_str(), &st) == 0;
    if (!exists) return {};
    const std::string name = target.filename().string();
    if (S_ISDIR(st.st_mode)) return fail(name + " is a folder");
    if (!S_ISREG(st.st_mode)) return fail(name + " is not a regular file");
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return fail(name + " is read-only");
    return {};
}

}  // namespace

bool isTemporaryName(std::string_view name) { return name.find(kMark) != std::string_view::npos; }

fs::path linkTarget(const fs::path& file) {
    fs::path at = file;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(at, ec); ++hops) {
        fs::path next = fs::read_symlink(at, ec);
        if (ec) break;
        at = next.is_absolute() ? next : folderOf(at) / next;
    }
    return at;
}

fs::path temporaryNameFor(const fs::path& target) {
    static std::atomic<unsigned long> count{0};
    const std::string name = "." + target.filename().string() + std::string(kMark) + std::to_string(::getpid()) +
                             "-" + std::to_string(++count);
    return folderOf(target) / name;
}

Result<HeldTemporary> HeldTemporary::makeAt(const fs::path& temporary) {
    HeldTemporary t;
    t.path_ = temporary;
    t.fd_ = FileDescriptor(::open(t.path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!t.fd_.valid()) return fail(errnoText());
    if (!lockByteZero(t.fd_.get(), true)) {
        const std::string why = errnoText();
        ::unlink(t.path_.c_str());
        return fail(why);
    }
    // Still in place under its name: a cleaner in another program may have
    // taken it between its making and the lock.
    struct stat held {}, named {};
    if (::fstat(t.fd_.get(), &held) != 0 || ::stat(t.path_.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev)
        return fail("its temporary file was taken away");
    return t;
}

Result<HeldTemporary> HeldTemporary::make(const fs::path& target) {
    // Taken away, it is made again under the next name.
    Result<HeldTemporary> t = fail("");
    for (int tries = 0; tries < 8; ++tries) {
        t = makeAt(temporaryNameFor(target));
        if (t || t.reason() != "its temporary file was taken away") break;
    }
    if (!t) return fail("cannot write " + target.filename().string() + ": " + t.reason());
    return t;
}

Result<> HeldTemporary::holdWhatIsThere() {
    struct stat held {}, named {};
    if (::fstat(fd_.get(), &held) != 0 || ::stat(path_.c_str(), &named) != 0) return fail(errnoText());
    if (held.st_ino == named.st_ino && held.st_dev == named.st_dev) return {};
    fd_ = FileDescriptor(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd_.valid() || !lockByteZero(fd_.get(), true)) return fail(errnoText());
    return {};
}

void removeAbandonedTemporaries(const fs::path& target) {
    const fs::path folder = folderOf(target);
    const std::string prefix = "." + target.filename().string() + std::string(kMark);
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            // A temporary's own temporary (a table made aside for an answer
            // written aside) begins with one more ".".
            std::string_view n(e->d_name);
            if (n.substr(0, 1) == "." && n.substr(1, prefix.size()) == prefix) n.remove_prefix(1);
            if (n.size() > prefix.size() && n.substr(0, prefix.size()) == prefix) names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    for (const std::string& n : names) {
        // ".NAME~zorbel-PID-N" and what carries its name further on: the base
        // decides, by whether a living writer holds its lock.
        std::string_view rest = std::string_view(n).substr(n.substr(1, prefix.size()) == prefix ? prefix.size() + 1 : prefix.size());
        if (rest.substr(0, kRollback.size()) == kRollback) continue;
        std::size_t end = rest.find('-');
        if (end == std::string_view::npos) continue;
        end = rest.find_first_not_of("0123456789", end + 1);
        const fs::path base = folder / (prefix + std::string(rest.substr(0, end == std::string_view::npos ? rest.size() : end)));
        FileDescriptor fd(::open(base.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd.valid() && !lockByteZero(fd.get(), false)) continue;  // its writer lives
        if (fd.valid()) ::unlink(base.c_str());
        ::unlink((folder / n).c_str());
    }
}

Result<> replaceFile(const fs::path& file, std::string_view content) {
    return replaceFileWith(file, [&](const fs::path& temp) -> Result<> {
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!fd.valid()) return fail(errnoText());
        for (std::size_t done = 0; done < content.size();) {
            const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail(errnoText());
            done += static_cast<std::size_t>(n);
        }
        return {};
    });
}

Result<> replaceFileWith(const fs::path& file, const FileWriter& write) {
    const fs::path target = linkTarget(file);
    struct stat st {};
    bool exists = false;
    HOST_TRY(checkReplaceable(target, st, exists));
    removeAbandonedTemporaries(target);
    auto temp = HeldTemporary::make(target);
    HOST_TRY(temp);
    if (auto written = write(temp->path()); !written) {
        temp->release();
        removeWithSideFiles(temp->path());
        if (written.kind() == FailureKind::Cancelled) return written;  // the user's choice, not a fault of the file
        return fail("cannot write " + target.filename().string() + ": " + written.reason(), written.kind());
    }
    return putInPlace(*temp, file);
}

Result<> putInPlace(HeldTemporary& temp, const fs::path& file) {
    const fs::path target = linkTarget(file);
    const std::string name = target.filename().string();
    auto failed = [&](const std::string& why) -> Result<> {
        temp.release();
        removeWithSideFiles(temp.path());
        return fail("cannot write " + name + ": " + why);
    };
    struct stat st {};
    bool exists = false;
    if (auto replaceable = checkReplaceable(target, st, exists); !replaceable) {
        temp.release();
        removeWithSideFiles(temp.path());
        return replaceable;
    }
    // The lock and the sync go to what the writer left there.
    if (auto held = temp.holdWhatIsThere(); !held) return failed(held.reason());
    const int fd = temp.fd();
    if (exists) {
        struct stat now {};
        if (::fchmod(fd, st.st_mode & 07777) != 0 || ::fstat(fd, &now) != 0) return failed(errnoText());
        if (st.st_uid != now.st_uid || st.st_gid != now.st_gid)
            (void)!::fchown(fd, st.st_uid, st.st_gid);  // the owner kept where this program may
    }
    if (::fsync(fd) != 0) return failed(errnoText());
    if (::rename(temp.path().c_str(), target.c_str()) != 0) return failed(errnoText());
    temp.release();
    syncFolder(folderOf(target));
    return {};
}

}  // namespace host
