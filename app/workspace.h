// Workspaces: a folder with the host's alias file `aliases` and the aliased
// folders. A new one gets util, form, db, lib and work, and the system's own
// files in util/zorl.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The user's own workspace: zorbel under the XDG data directory.
std::filesystem::path defaultWorkspace();

bool isWorkspace(const std::filesystem::path& dir);

// Why the folder's `aliases` is no alias file (a dangling link, a folder, or
// another non-file); nullopt when it is a file or not there at all.
std::optional<std::string> aliasFileProblem(const std::filesystem::path& dir);

// Makes a new workspace in `dir` (which may exist, without an alias file).
// Nothing there is overwritten: only missing folders and files are made;
// the launcher files that were there already are listed in `kept` (paths
// relative to `dir`). Fails when `aliases` is there but no file.
bool makeWorkspace(const std::filesystem::path& dir, std::string* reason,
                   std::vector<std::string>* kept = nullptr);

// Makes a new demo workspace in a new temporary folder, with sample documents.
std::optional<std::filesystem::path> makeDemoWorkspace(std::string* reason);

// Fills a workspace with the demo's sample documents and directory entries.
bool addDemoSamples(const std::filesystem::path& dir, std::string* reason);

}  // namespace app
