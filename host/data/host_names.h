// Host names to file-system paths.
//
// A host name is ":alias:rest" or a plain relative or absolute path. "\\" and
// "/" both separate (in alias paths too), doubled separators count once. A
// relative name (and a relative alias path) is under the host's working
// directory, the folder of the alias `work` (the alias base when `work` is
// undefined). Each component resolves by its exact name first, otherwise by
// its one case-insensitive match in the folder; a component that does not
// exist yet keeps the spelling given, so a new file is created as written.
// A name whose alias is undefined resolves to nothing.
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
    // component has no extension, `defaultExt` is appended before resolving.
    // nullopt: undefined alias, empty name, or a name that can't be a path.
    std::optional<std::filesystem::path> resolve(const std::string& hostName,
                                                 const std::string& defaultExt = "") const;

    // The host's working directory (folder of the alias `work`).
    std::filesystem::path workingDirectory() const;

    const Aliases& aliases() const { return *aliases_; }

private:
    const Aliases* aliases_;
};

}  // namespace host::data
