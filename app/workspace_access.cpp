// Finds the parts of a workspace zorbel cannot write (its tables' folder and the
// tables), so that the user is told once at start instead of at every failed write.
#include "app/workspace_access.h"

#include <unistd.h>

#include "host/data/host_names.h"
#include "startup/launcher_names.h"

namespace app {

namespace fs = std::filesystem;

std::vector<fs::path> unwritableParts(const fs::path& workspace) {
    fs::path own = workspace / launcher::kWorkspaceOwnFolder;
    std::error_code ec;
    // SQLite writes a journal beside a table, so the folder counts as well.
    if (fs::is_directory(own, ec) && ::access(own.c_str(), W_OK) != 0) return {own};
    std::vector<fs::path> parts;
    for (const std::string& table : {launcher::kFileListTable, launcher::kConfigTable, launcher::kHistoryTable}) {
        fs::path p = own / (table + host::data::kTableExt);
        // A missing table would fail access() too, so existence is asked first. Its absence does
        // no harm, as the folder around it has passed the test above.
        if (fs::exists(p, ec) && ::access(p.c_str(), W_OK) != 0) parts.push_back(p);
    }
    return parts;
}

// Puts one path on each line; the caller asks for the text only when the list is not empty.
std::string unwritableText(const std::vector<fs::path>& parts) {
    std::string text = "This workspace cannot be written:";
    for (const fs::path& p : parts) text += "\n" + p.string();
    return text + "\n\nFiles can still be opened; what zorbel keeps there (the file lists, the history, the "
                  "settings) is not written.";
}

}  // namespace app
