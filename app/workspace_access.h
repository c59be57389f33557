// Whether zorbel can write its own part of a workspace: the folder of its
// tables and the tables themselves. A workspace on a read-only medium or
// owned by someone else still opens; the user is told once, at start.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace app {

// Those of util/zorl and its three tables (the ones that exist) that this
// process cannot write; empty when all can be written. The folder, when it
// is one of them, comes alone: everything in it is then unwritable.
std::vector<std::filesystem::path> unwritableParts(const std::filesystem::path& workspace);

// The text of the one box that says so.
inline constexpr const char* kUnwritableTitle = "Zorbel";
std::string unwritableText(const std::vector<std::filesystem::path>& parts);

}  // namespace app
