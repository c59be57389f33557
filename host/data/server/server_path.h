// Names of tables on a PostgreSQL server. An alias whose path begins with
// "postgresql://" or "postgres://" (libpq's URI form) names a server; host
// names under it resolve to a server path: the alias's connection text and
// the rest of the name, kept in one std::filesystem::path so that every
// user of a resolved name can tell a server table from a file by asking
// parseServerPath. A server path never names a file: its text holds a line
// break, which no alias path and no resolved file path can.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host::data::server {

// Whether an alias path names a server (libpq's URI form, letter case of the
// scheme ignored).
bool isServerUri(const std::string& aliasPath);

// Why an alias's server URI may not be kept in the alias table: it holds a
// password (a "user:password@" part or a "password=" option). nullopt when
// it holds none. Passwords come from ~/.pgpass or libpq's environment.
std::optional<std::string> secretIn(const std::string& uri);

struct ServerPath {
    std::string uri;   // the alias's path, as stored
    std::string name;  // what follows the alias ("orders.db"; "" for the alias itself)
};

// The path a host name under a server alias resolves to.
std::filesystem::path serverPath(const std::string& uri, const std::string& name);
// The server and name of a server path; nullopt for every other path.
std::optional<ServerPath> parseServerPath(const std::filesystem::path& p);
inline bool isServerPath(const std::filesystem::path& p) { return parseServerPath(p).has_value(); }

// The table a name under a server alias names: "orders.db" (extension in
// any letter case) names the table "orders"; nullopt for every other name
// (another extension, none, a folder part).
std::optional<std::string> tableNameOf(const std::string& name);

}  // namespace host::data::server
