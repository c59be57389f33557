// table_check FILE...: checks table files as the host opens them, with its
// text collation registered, by SQLite's PRAGMA integrity_check, and that
// each opens as a table. Prints one line a file ("ok FILE" or what is wrong)
// and exits 1 when any file is not sound. A file of 0 bytes (a creation cut
// short, which the next start makes anew) counts as sound.
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/data/connection.h"
#include "host/data/table.h"
#include "host/data/table_file.h"

namespace {

// Empty when the file is sound; otherwise what is wrong with it.
std::string problemsOf(const std::filesystem::path& file) {
    if (host::data::tablefile::isUnfinishedTable(file)) return "";
    auto c = host::data::Connection::open(file, host::data::Connection::Mode::Existing);
    if (!c) return c.reason();
    std::string problems;
    {
        auto statement = (*c)->prepare("PRAGMA integrity_check");
        if (!statement) return "integrity_check does not run: " + statement.reason();
        host::data::Stmt& q = *statement;
        host::Result<bool> row = false;
        while ((row = q.step()) && *row) {
            std::string line(q.text(0));
            if (line != "ok") problems += (problems.empty() ? "" : "; ") + line;
        }
        if (!row) return "integrity_check failed: " + row.reason();
    }
    if (!problems.empty()) return problems;
    c->reset();
    if (auto t = host::data::Table::open(file); !t) return "does not open as a table: " + t.reason();
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: table_check FILE...\n");
        return 2;
    }
    int bad = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string problems = problemsOf(argv[i]);
        if (problems.empty()) {
            std::printf("ok %s\n", argv[i]);
        } else {
            std::printf("NOT SOUND %s: %s\n", argv[i], problems.c_str());
            ++bad;
        }
    }
    return bad ? 1 : 0;
}
