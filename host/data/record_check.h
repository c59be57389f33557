// What a form's binding checks before it writes a record it read earlier:
// that the record is still as it was read (another program may have changed
// or deleted it since), and that the table file is still the one it opened
// (another program may have deleted or replaced it).
#pragma once

#include <filesystem>

#include "host/core/result.h"
#include "host/data/table_access.h"

namespace host::data {

// Success when the cursor's current record is stored as `readAs`; a failure
// of kind ChangedByOther when it holds other values, DeletedByOther when it
// is gone.
Result<> checkUnchanged(const TableAccess& cursor, const Record& readAs);

// The failures of a write over a record another program changed or deleted.
Failure changedByOther();
Failure deletedByOther();

// Makes every handle of this program on the table look it up again, as after
// one of its own writes (another program's write is otherwise seen at the
// next page, search or batch of a scan).
void noteOutsideChange(const std::filesystem::path& tableFile);

// The identity of a file on disk (device and inode): a file deleted and made
// anew under the same name is another file. A table on a server has none
// and is always still at its place.
class FileIdentity {
public:
    FileIdentity() = default;
    static FileIdentity of(const std::filesystem::path& file);
    // The file at `file` now is this one (false when it is gone).
    bool stillAt(const std::filesystem::path& file) const;

private:
    unsigned long long device_ = 0, inode_ = 0;
    bool known_ = false;
    bool server_ = false;
};

}  // namespace host::data
