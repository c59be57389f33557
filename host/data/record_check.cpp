// The checks made before a record read earlier is written: it is still as read,
// and the table file is still the one opened, so another program's change is never overwritten.
#include "host/data/record_check.h"

#include <sys/stat.h>

#include "host/data/connection.h"

namespace host::data {

Result<> checkUnchanged(const TableAccess& cursor, const Record& readAs) {
    // A handle of its own reads the record from the file as it is now: the
    // cursor may serve it from the rows it read before, which another
    // program's write does not touch.
    auto fresh = cursor.reopen();
    if (!fresh) return fail(fresh.reason(), FailureKind::Busy);
    auto read = (*fresh)->readRecord();
    if (!read) return fail(read.reason(), FailureKind::Busy);
    const std::optional<Record>& stored = *read;
    if (!stored) return deletedByOther();
    if (*stored != readAs) return changedByOther();
    return {};
}

Failure changedByOther() { return fail("the record was changed by another program", FailureKind::ChangedByOther); }
Failure deletedByOther() { return fail("the record was deleted by another program", FailureKind::DeletedByOther); }

void noteOutsideChange(const std::filesystem::path& tableFile) { stampCounterFor(tableFile)->fetch_add(1); }

FileIdentity FileIdentity::of(const std::filesystem::path& file) {
    FileIdentity id;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return id;
    id.device_ = static_cast<unsigned long long>(st.st_dev);
    id.inode_ = static_cast<unsigned long long>(st.st_ino);
    id.known_ = true;
    return id;
}

bool FileIdentity::stillAt(const std::filesystem::path& file) const {
    FileIdentity now = of(file);
    if (!now.known_) return false;
    return !known_ || (now.device_ == device_ && now.inode_ == inode_);
}

}  // namespace host::data
