// The checks before a report is exported (see export_target.h): the file
// named, where it really is, whether it is the report's own, and the
// question before an existing file is replaced.
#include "host/ui/export_target.h"

#include <sys/stat.h>

#include "host/core/replace_file.h"
#include "host/data/host_names.h"
#include "host/ui/documents/report_document.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace fs = std::filesystem;

fs::path workspacePath(const Runtime& rt, const std::string& given) {
    const fs::path p(given);
    if (p.is_absolute()) return p;
    return rt.names().aliases().base() / p;
}

Result<fs::path> exportTarget(Runtime& rt, const ReportDocument& doc, const std::string& given) {
    if (given.empty()) return fail("no file was named to export to");
    const fs::path file = workspacePath(rt, given);
    // The file as the export would write it: through a link, to its target.
    const fs::path target = linkTarget(file);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return file;
    if (S_ISDIR(st.st_mode)) return fail(given + " is a folder");
    if (!S_ISREG(st.st_mode)) return fail(given + " is not a regular file");
    if (auto own = rt.names().resolve(doc.hostName(), data::kReportExt)) {
        struct stat mine {};
        if (::stat(own->c_str(), &mine) == 0 && mine.st_dev == st.st_dev && mine.st_ino == st.st_ino)
            return fail(given + " is the report's own file");
    }
    if (rt.MsgQuestion("Export", given + " exists.\nReplace it?") != "ja")
        return fail(given + " exists and was kept", FailureKind::Cancelled);
    return file;
}

}  // namespace host::ui
