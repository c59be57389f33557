// The checks made before a record read earlier is written: it is still as read,
// and the table file is still the one opened, so another program's change is never overwritten.
#include "host/data/record_check.h"

#include <sys/stat.h>

#include "host/data/connection.h"
#include "host/data/server/server_path.h"

namespace host::data {

Result<> checkUnchanged(const TableAccess& cursor, const Record& readAs) { return cursor.checkStillAsRead(readAs); }

Failure changedByOther() { return fail("the record was changed by another program", FailureKind::ChangedByOther); }
Failure deletedByOther() { return fail("the record was deleted by another program", FailureKind::DeletedByOther); }

void noteOutsideChange(const std::filesystem::path& tableFile) { stampCounterFor(tableFile)->fetch_add(1); }

FileIdentity FileIdentity::of(const std::filesystem::path& file) {
    FileIdentity id;
    id.server_ = server::isServerPath(file);
    if (id.server_) return id;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return id;
    id.device_ = static_cast<unsigned long long>(st.st_dev);
    id.inode_ = static_cast<unsigned long long>(st.st_ino);
    id.known_ = true;
    return id;
}

bool FileIdentity::stillAt(const std::filesystem::path& file) const {
    // A server table has no file: its writes say when it is gone or changed.
    if (server_) return true;
    FileIdentity now = of(file);
    if (!now.known_) return false;
    return !known_ || (now.device_ == device_ && now.inode_ == inode_);
}

}  // namespace host::data
