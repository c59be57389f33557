// The directory chooser's starter entries, one per folder of a new workspace,
// and their writing into a new configuration table (an existing one is left alone).
#include "app/chooser_entries.h"

#include "host/data/cursor.h"
#include "host/data/host_names.h"
#include "host/data/table.h"
#include "startup/launcher_names.h"

namespace app {

namespace fs = std::filesystem;

const std::vector<std::string>& starterEntries() {
    // The five entries the main window's chooser is stored with, and the
    // libraries' folder, which none of them lists.
    static const std::vector<std::string> entries = {"Form (:Form:)",  "Library (:lib:)", "Program (:util:)",
                                                     "Query (:util:)", "Report (:form:)", "Table (:db:)"};
    return entries;
}

host::Result<> writeStarterEntries(const fs::path& dir) {
    fs::path file = dir / launcher::kWorkspaceOwnFolder / (launcher::kConfigTable + host::data::kTableExt);
    std::error_code ec;
    if (fs::exists(file, ec)) return {};
    // The fields as the start-up script makes them; it builds the key at every start.
    std::vector<host::data::FieldDef> fields = {{"Category", *host::data::FieldType::parse("A1")},
                                                {"Value", *host::data::FieldType::parse("A40")}};
    auto table = host::data::Table::create(file, fields);
    if (!table) return host::fail("cannot make the configuration " + file.string() + ": " + table.reason());
    auto cursor = host::data::Cursor::open(file);
    if (!cursor) return host::fail("cannot write the configuration " + file.string() + ": " + cursor.reason());
    for (const std::string& entry : starterEntries()) {
        auto w = cursor->insertRecord({host::Value("P"), host::Value(entry)});
        if (!w) return host::fail("cannot write the configuration " + file.string() + ": " + w.reason());
    }
    return {};
}

}  // namespace app
