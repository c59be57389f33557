// Putting a file's new content in place in one step, for every save of the
// host (forms, reports, aliases, a new workspace's files, answers, packs):
// the content goes to a temporary file beside the file's real place (a link
// is followed to its target), is synced, takes the file's mode, and is
// renamed over it; then the folder is synced. A kill at any moment leaves the
// old content or the new, and at worst a temporary file, which the next
// save of the same file removes.
//
// Temporary files are named ".NAME~zorbel-PID-N" (NAME the target's name, PID
// the writing program, N its count of temporaries) and hold a lock while
// their writer lives; rollback files are ".NAME~zorbel-rollback". No listing
// of the host shows a name holding "~zorbel-".
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "host/core/file_descriptor.h"
#include "host/core/result.h"

namespace host {

// True for a name holding "~zorbel-": a temporary or rollback file, which
// listings pass over.
bool isTemporaryName(std::string_view name);

// Where a file really is: a link followed (link by link, a relative one from
// its own folder) to what it names; the path itself when it is no link.
std::filesystem::path linkTarget(const std::filesystem::path& file);

// A temporary file's path beside `target`, unique in this program.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target);

// A temporary file made beside `target` and locked for as long as this
// lives, for a writer that puts its file in place by rules of its own (a new
// table, which never replaces one): the lock tells every other writer of
// `target` that it is no abandoned file.
class HeldTemporary {
public:
    static Result<HeldTemporary> make(const std::filesystem::path& target);
    // The same under a name already chosen (temporaryNameFor).
    static Result<HeldTemporary> makeAt(const std::filesystem::path& temporary);
    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_.get(); }
    // Holds the file now at path() when the writer put one of its own there
    // (a database made aside and renamed).
    Result<> holdWhatIsThere();
    void release() { fd_.reset(); }

private:
    std::filesystem::path path_;
    FileDescriptor fd_;
};

// Replaces the content of `file` (or of the file a link names) with
// `content`. Refused, leaving everything as it was: a folder, a file that is
// not a regular one, a read-only file ("NAME is read-only").
Result<> replaceFile(const std::filesystem::path& file, std::string_view content);

// The same with a writer that fills the temporary file at the path it is
// given (a database, a PDF); its failure leaves the file as it was.
using FileWriter = std::function<Result<>(const std::filesystem::path& temporary)>;
Result<> replaceFileWith(const std::filesystem::path& file, const FileWriter& write);

// The last steps of a replace, for a writer that filled a held temporary in
// steps of its own: the checks on `file` (as replaceFile makes them), its
// mode, the sync of the temporary, the rename, the sync of the folder.
Result<> putInPlace(HeldTemporary& temporary, const std::filesystem::path& file);

// Removes the temporary files beside `target` that no living writer holds,
// with what they carry along ("-journal", a temporary of their own); never a
// rollback file.
void removeAbandonedTemporaries(const std::filesystem::path& target);

}  // namespace host
