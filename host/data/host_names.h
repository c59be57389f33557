// Host names to file-system paths.
//
// A host name is ":alias:rest" or a plain relative or absolute path. "\\" and
// "/" both separate (in alias paths too), doubled separators count once. A
// relative name is under the host's working directory, the folder of the
// alias `work` (the alias base when `work` is undefined); a relative alias
// path (`work`'s too) is under the alias base, the workspace, so that
// zorl_db=util\\zorl is the folder util/zorl of the workspace. A name that
// does not start with ":" has no alias ("a:b.fsl" is a relative file name).
// Each component (of the alias path too) resolves by its exact name first,
// otherwise by its case-insensitive match in the folder (host::foldCase:
// ASCII and Latin-1 letters); when several entries match and none exactly,
// the first in byte order is taken ("DUP.fsl" before "Dup.fsl"). A component
// that does not exist yet keeps the spelling given, so a new file is created
// as written. "." and ".." are path components as the file system has them
// (a name may climb out of its alias folder: the path is the user's).
// A name whose alias is undefined resolves to nothing. A name under an alias
// that names a PostgreSQL server resolves to a server path (server/
// server_path.h), which no file-system call may be given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/data/aliases.h"

namespace host::data {

// Default extensions of the kinds of host documents.
inline constexpr const char* kTableExt = ".db";
inline constexpr const char* kFormExt = ".fsl";
inline constexpr const char* kReportExt = ".rsl";
inline constexpr const char* kScriptExt = ".ssl";
inline constexpr const char* kQueryExt = ".qbe";
inline constexpr const char* kLibraryExt = ".lsl";

class HostNames {
public:
    explicit HostNames(const Aliases& aliases) : aliases_(&aliases) {}

    // Resolves a host name. When `defaultExt` is not empty and the last
    // component has no extension (extensionStart, filesystem.h), `defaultExt`
    // is appended before resolving; not to a name that ends in a separator or
    // in "." / "..", nor to a bare ":alias:" (those name folders).
    // nullopt: undefined alias, empty name, ":" without the closing colon of
    // the alias, "::", or a name holding a NUL character.
    std::optional<std::filesystem::path> resolve(const std::string& hostName,
                                                 const std::string& defaultExt = "") const;

    // The host's working directory (folder of the alias `work`).
    std::filesystem::path workingDirectory() const;

    const Aliases& aliases() const { return *aliases_; }

private:
    const Aliases* aliases_;
};

}  // namespace host::data
