// Workspaces: a folder with the host's alias file `aliases` and the aliased
// folders. A new one gets util, form, db, lib and work, and the system's own
// files in util/zorl.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The user's own workspace: zorbel under the XDG data directory.
std::filesystem::path defaultWorkspace();

bool isWorkspace(const std::filesystem::path& dir);

// Makes a new workspace in `dir` (which may exist, without an alias file).
bool makeWorkspace(const std::filesystem::path& dir, std::string* reason);

// Makes a new demo workspace in a new temporary folder, with sample documents.
std::optional<std::filesystem::path> makeDemoWorkspace(std::string* reason);

// Fills a workspace with the demo's sample documents and directory entries.
bool addDemoSamples(const std::filesystem::path& dir, std::string* reason);

}  // namespace app
