// FilesInUse, deleteFile, isFile and splitFullFileName (enumFileList is in
// listing.cpp).
#include "host/data/filesystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

#include "host/data/file_key.h"
#include "host/data/server/server_names.h"
#include "host/data/server/server_path.h"
#include "host/data/table_access.h"

namespace fs = std::filesystem;

namespace host::data {

namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }

// The first bytes of a file (fewer when it is shorter; none when unreadable).
std::string headOf(const fs::path& p, std::size_t n) {
    std::ifstream in(p, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    head.resize(in ? n : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

bool isSqliteDatabase(const fs::path& p) {
    static const std::string magic("SQLite format 3\0", 16);
    return headOf(p, 16) == magic;
}

// Whether a side file of a database is one SQLite made for it: empty (a
// truncated journal), or starting as its kind starts: a rollback journal
// with its magic or the zeroed header a persisted journal keeps, a
// write-ahead log with its magic, a shared-memory index with its version.
bool isSqliteSideFile(const fs::path& p, const std::string& side) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) return false;
    if (fs::file_size(p, ec) == 0 && !ec) return true;
    if (side == "-journal") {
        const std::string head = headOf(p, 8);
        return head == std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) || head == std::string(8, '\0');
    }
    if (side == "-wal") {
        const std::string head = headOf(p, 4);
        return head == std::string("\x37\x7f\x06\x82", 4) || head == std::string("\x37\x7f\x06\x83", 4);
    }
    const std::string head = headOf(p, 4);  // -shm: the index version 3007000 in the machine's order
    std::uint32_t version = 0;
    if (head.size() == 4) std::memcpy(&version, head.data(), 4);
    return version == 3007000;
}

}  // namespace

void FilesInUse::add(const fs::path& p) { ++counts_[fileKey(p)]; }

void FilesInUse::remove(const fs::path& p) {
    auto it = counts_.find(fileKey(p));
    if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
}

bool FilesInUse::contains(const fs::path& p) const { return counts_.count(fileKey(p)) > 0; }

std::string::size_type extensionStart(const std::string& fileName) {
    auto dot = fileName.rfind('.');
    if (dot == std::string::npos) return dot;
    if (fileName.find_first_not_of('.') >= dot) return std::string::npos;  // leading points only
    return dot;
}

Result<> deleteFile(const HostNames& names, const std::string& fileName, const FilesInUse& inUse) {
    if (!fileName.empty() && isSep(fileName.back())) return fail(fileName + " names a folder, not a file");
    auto path = names.resolve(fileName);
    if (!path) return fail("the name " + fileName + " cannot be resolved (empty, or an undefined alias)");
    if (server::isServerPath(*path)) {
        if (!server::hasTable(*path)) return fail("the file " + fileName + " does not exist");
        return fail(server::kDropRefused);
    }
    std::error_code ec;
    // A link to a regular file counts as a file: the link itself is removed.
    auto st = fs::status(*path, ec);
    if (!fs::exists(st)) return fail("the file " + fileName + " does not exist");
    if (!fs::is_regular_file(st)) return fail(fileName + " is not a regular file");
    if (inUse.contains(*path)) return fail("the file " + fileName + " is in use");
    const bool database = isSqliteDatabase(*path);
    // Read before the file goes: a dBASE table's own memo and code page files.
    const auto sides = sideFilesOf(*path);
    if (!fs::remove(*path, ec) || ec)
        return fail("the file " + fileName + " cannot be deleted: " + ec.message());
    // A table's own side files go with it: an SQLite journal left behind would
    // be played into a new database of the same name, a memo file would be
    // read as a new dBASE table's. SQLite's go only with a database, and only
    // when SQLite made them; any other file's neighbours are the user's.
    for (const fs::path& p : sides) {
        const std::string name = p.string();
        std::string sqliteSide;
        for (const char* side : {"-journal", "-wal", "-shm"})
            if (name.size() > std::strlen(side) && name.compare(name.size() - std::strlen(side), std::string::npos, side) == 0)
                sqliteSide = side;
        if (!sqliteSide.empty()) {
            if (database && isSqliteSideFile(p, sqliteSide)) fs::remove(p, ec);
        } else if (fs::is_regular_file(fs::symlink_status(p, ec))) {
            fs::remove(p, ec);
        }
    }
    return {};
}

bool isFile(const HostNames& names, const std::string& fileName) {
    if (fileName.empty() || isSep(fileName.back())) return false;
    auto path = names.resolve(fileName);
    if (!path) return false;
    if (server::isServerPath(*path)) return server::hasTable(*path);
    std::error_code ec;
    return fs::is_regular_file(*path, ec);
}

std::map<std::string, std::string> splitFullFileName(const std::string& fullName) {
    std::string drive, rest = fullName;
    if (!fullName.empty() && fullName[0] == ':') {
        auto close = fullName.find(':', 1);
        if (close != std::string::npos) {
            drive = fullName.substr(0, close + 1);
            rest = fullName.substr(close + 1);
        }
    }
    auto lastSep = rest.find_last_of("/\\");
    std::string path = lastSep == std::string::npos ? "" : rest.substr(0, lastSep + 1);
    std::string file = lastSep == std::string::npos ? rest : rest.substr(lastSep + 1);
    auto dot = extensionStart(file);
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : file.substr(dot);
    return {{"DRIVE", drive}, {"PATH", path}, {"NAME", name}, {"EXT", ext}};
}

}  // namespace host::data
