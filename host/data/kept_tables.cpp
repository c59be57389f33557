// The cache of kept table connections: a few connections to table files,
// held open between the calls of an operation that works on a table one call
// at a time, and handed out again only while their file and schema are the same.
#include "host/data/kept_tables.h"

#include <list>
#include <mutex>

#include "host/data/file_key.h"

namespace host::data::tablefile {

namespace {

struct Kept {
    std::string key;  // fileKey of the connection's file
    std::unique_ptr<Connection> conn;
    Structure structure;
    std::int64_t schemaVersion = 0;
};

constexpr std::size_t kKeptMax = 4;
std::mutex keptMutex;
std::list<Kept> kept;  // most recently kept first

}  // namespace

std::optional<std::int64_t> schemaVersion(Connection& c) {
    auto q = c.prepare("PRAGMA schema_version");
    if (!q) return std::nullopt;
    auto row = q->step();
    if (!row || !*row) return std::nullopt;
    return q->integer(0);
}

Result<std::unique_ptr<Connection>> takeTable(const std::filesystem::path& file, Structure* structure) {
    Kept entry;
    const std::string key = fileKey(file);
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->key != key) continue;
            entry = std::move(*it);
            kept.erase(it);
            break;
        }
    }
    if (entry.conn) {
        int moved = 1;
        sqlite3_file_control(entry.conn->db(), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
        if (!moved && schemaVersion(*entry.conn) == entry.schemaVersion) {
            // Its cached pages are dropped: what is on disk is read anew, even
            // when the file was changed behind SQLite's back.
            sqlite3_db_release_memory(entry.conn->db());
            if (structure) *structure = std::move(entry.structure);
            return std::move(entry.conn);
        }
    }
    return openTable(file, structure);
}

void keepTable(std::unique_ptr<Connection> c, const Structure& structure, std::optional<std::int64_t> readAt) {
    if (!c) return;
    auto version = schemaVersion(*c);
    if (!version || (readAt && *readAt != *version)) return;
    std::string key = fileKey(c->path());
    std::lock_guard<std::mutex> lock(keptMutex);
    kept.push_front(Kept{std::move(key), std::move(c), structure, *version});
    while (kept.size() > kKeptMax) kept.pop_back();
}

}  // namespace host::data::tablefile
