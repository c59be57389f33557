// The folders a user's script may reach: the real paths (links resolved) of
// the workspace folder and of the folder aliases defined when the play
// began. A name whose real path leads elsewhere (through "..", an absolute
// path or a link) is refused; a name that does not exist yet is judged by
// its folder. Tables on a server stay reachable through their aliases.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/script/script_host.h"

namespace host::script {

class WorkspaceFolders {
public:
    // The workspace folder and the host's folder aliases as they stand now.
    static WorkspaceFolders of(const ScriptHost& host);

    // Whether `file` lies in one of the folders (or is one of them).
    bool contains(const std::filesystem::path& file) const;
    // The same as a result: "NAME is outside the workspace's folders".
    Result<> admit(const std::filesystem::path& file, const std::string& name) const;

private:
    std::vector<std::filesystem::path> roots_;  // real paths
};

// The real path of `file`: links resolved as far as it exists, the rest
// taken as written with "." and ".." folded.
std::filesystem::path realPath(const std::filesystem::path& file);

}  // namespace host::script
