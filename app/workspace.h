// Workspaces: a folder with the host's alias file `aliases` and the aliased
// folders. A new one gets util, form, db, lib and work, and the system's own
// files in util/zorl.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace app {

// The user's own workspace: zorbel under the XDG data directory.
std::filesystem::path defaultWorkspace();

bool isWorkspace(const std::filesystem::path& dir);

// Why the folder's `aliases` is no alias file (a dangling link, a folder, or
// another non-file) as a failure; success when it is a file or not there at all.
host::Result<> aliasFileProblem(const std::filesystem::path& dir);

// Makes a new workspace in `dir` (which may exist, without an alias file).
// Nothing there is overwritten: only missing folders and files are made;
// gives the launcher files that were there already (paths relative to
// `dir`). Fails when `aliases` is there but no file.
host::Result<std::vector<std::string>> makeWorkspace(const std::filesystem::path& dir);

// Makes a new demo workspace in a new temporary folder, with sample documents.
host::Result<std::filesystem::path> makeDemoWorkspace();

// Fills a workspace with the demo's sample documents and directory entries.
host::Result<> addDemoSamples(const std::filesystem::path& dir);

}  // namespace app
