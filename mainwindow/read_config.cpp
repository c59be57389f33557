// Reading the configuration table into the history length, the directory
// entries and the search path.
#include "host/core/text.h"
#include "host/data/tcursor.h"
#include "mainwindow/main_window.h"

namespace launcher {

using host::Value;

namespace {
const size_t kMaxEntries = 100;

// A field that could not be read becomes an empty text, which matches neither category.
std::string textOf(const std::optional<Value>& v) { return v ? host::plainText(*v) : std::string(); }
}  // namespace

std::string searchPathPrefix(const std::string& entry) {
    // In "Form (:Form:)" the "(" is at 6 of 13 characters, so 13 - 6 - 1 = 6 characters from
    // position 7 give ":Form:".
    long p = host::Search(entry, "(");
    std::string prefix = p > 2 ? host::SubStr(entry, p + 1, host::Size(entry) - p - 1) : entry;
    long blank = host::Search(prefix, " ");
    // A blank in position 1 leaves an empty prefix.
    if (blank > 0) prefix = host::SubStr(prefix, 1, blank - 1);
    return prefix;
}

void MainWindow::ReadConfig() {
    TraceOutput(6, "Methode ReadConfig betreten");
    // Reset first, so a reread without a usable "H" record returns to 50.
    historyLength = 50;
    host::data::TCursor tc;
    auto file = rt_.resolve(kOwnFolder + kConfigTable, host::data::kTableExt);
    if (file && tc.open(*file)) {
        // Every "H" record in key order; the last one that converts wins.
        tc.scan([&](host::data::TCursor& c) {
            if (rt_.textEq(textOf(c.field("Category")), "H")) {
                if (auto n = host::toSmallInt(c.field("Value").value_or(Value()))) historyLength = *n;
            }
            return true;
        });
        // Both lists get their full size before the scan, because it writes by index.
        dir.assign(kMaxEntries, "");
        path.assign(kMaxEntries, "");
        // Stays one above the number stored: after three entries it is 4, and the lists shrink to
        // 3. After the hundredth it is 101, which stops the scan.
        size_t counter = 1;
        tc.scan([&](host::data::TCursor& c) {
            if (!rt_.textEq(textOf(c.field("Category")), "P")) return true;
            dir[counter - 1] = textOf(c.field("Value"));
            ++counter;
            return counter <= kMaxEntries;
        });
        dir.resize(counter - 1);
        path.resize(counter - 1);
        tc.close().discard();  // nothing is pending: the scan only read
    } else {
        rt_.MsgInfo("Error in zorl", "Could not open " + kConfigTable + host::data::kTableExt + ".\nPlease run " +
                                         kStartupScriptFile + ".");
        dir = {":form:", ":db:", ":lib:", ":util:"};
        // Must match the four entries of dir, as the loop below indexes path by dir's size.
        path.assign(4, "");
    }
    for (size_t i = 0; i < dir.size(); ++i) {
        TraceOutput(4, dir[i]);
        path[i] = searchPathPrefix(dir[i]);
        TraceOutput(4, path[i]);
    }
}

}  // namespace launcher
