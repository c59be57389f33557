// A report's pages to PDF (QPdfWriter: vector text that PDF readers and
// pdftotext read back) and to a printer (QPrinter). Both tell their progress
// and stop when it gives false. An export is written to a temporary file and
// takes the file's name only once complete: a failed or cancelled export
// leaves no file behind (and an existing one as it was).
#pragma once

class QPrinter;  // the printer is only passed on here
#include <functional>
#include <string>

#include "host/core/result.h"
#include "host/ui/documents/report_document.h"

namespace host::qt {

using PageProgress = std::function<bool(long done, long total)>;

Result<> exportReportPdf(ui::ReportDocument& doc, const std::string& file, const PageProgress& progress = {});

// Prints the pages the printer's settings name (all by default).
Result<> printReport(ui::ReportDocument& doc, QPrinter& printer, const PageProgress& progress = {});

}  // namespace host::qt
