// Where a report's pages are exported to, the same on every desktop: a
// relative path is taken from the workspace folder; the report's own file, a
// folder and a file that is not a regular one are refused with the reason;
// an existing file is replaced only after the user said so to the question
// "Export" / "FILE exists.\nReplace it?" (FILE as given).
#pragma once

#include <filesystem>
#include <string>

#include "host/core/result.h"

namespace host::ui {

class ReportDocument;
class Runtime;

// A path the user gave, relative ones from the workspace folder (the alias
// base), for files the desktops write: exports, snapshots.
std::filesystem::path workspacePath(const Runtime& rt, const std::string& given);

// The file to export `doc` to; a failure of kind Cancelled when the user
// kept an existing file.
Result<std::filesystem::path> exportTarget(Runtime& rt, const ReportDocument& doc, const std::string& given);

}  // namespace host::ui
