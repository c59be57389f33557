// Report files (.rsl) are JSON; see the README for the format. The loader
// checks the file's own shape (kinds, names, sizes, known computed values);
// whether the tables and fields exist is checked when the report is bound to
// its data. The writer gives the file back with the keys it did not know.
#pragma once

#include <filesystem>
#include <string>

#include "host/core/result.h"
#include "host/report/report.h"

namespace host::report {

// The most objects a report holds, in all its bands together (as many as a form).
inline constexpr long kMaxReportObjects = 10000;

Result<Report> parseReport(const std::string& json);
Result<Report> loadReport(const std::filesystem::path& file);

// The report as a file's text (two-space indent, keys in a stable order).
std::string reportToJson(const Report& r);

}  // namespace host::report
