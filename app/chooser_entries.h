// The directory chooser's entries that a workspace made by zorbel starts
// with: one for each of its own folders, so that the chooser lists files at
// once. They go into a new configuration table; an existing one is kept.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace app {

// "Kind (:alias:)" texts, in the order of their text (the table's key order).
const std::vector<std::string>& starterEntries();

// Writes util/zorl/fconfig.db of the workspace in `dir` holding the starter
// entries as "P" records. A configuration that exists already is left as it
// is (nothing is written, and that is no failure).
host::Result<> writeStarterEntries(const std::filesystem::path& dir);

}  // namespace app
