// Server paths: recognising a server URI in an alias, refusing one that holds
// a password, and carrying the URI and the table's name inside a path.
#include "host/data/server/server_path.h"

#include "host/core/text.h"

namespace host::data::server {

namespace {

constexpr char kSeparator = '\n';

bool startsWithFolded(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && textEquals(std::string_view(text).substr(0, prefix.size()), prefix, true);
}

}  // namespace

bool isServerUri(const std::string& aliasPath) {
    return startsWithFolded(aliasPath, "postgresql://") || startsWithFolded(aliasPath, "postgres://");
}

std::optional<std::string> secretIn(const std::string& uri) {
    const std::size_t schemeEnd = uri.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    const std::size_t from = schemeEnd + 3;
    // The authority ends at the first '/' or '?' after the scheme; a user
    // part before '@' with a ':' in it carries a password.
    const std::size_t authorityEnd = uri.find_first_of("/?", from);
    const std::string authority = uri.substr(from, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - from);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos)
        return "it holds a password (user:password@); keep passwords in ~/.pgpass";
    const std::size_t query = uri.find('?');
    if (query != std::string::npos) {
        const std::string options = foldCase(uri.substr(query + 1));
        for (std::size_t i = 0; i < options.size();) {
            std::size_t end = options.find('&', i);
            if (end == std::string::npos) end = options.size();
            if (options.compare(i, 9, "password=") == 0 && end - i >= 9)
                return "it holds a password (password=); keep passwords in ~/.pgpass";
            i = end + 1;
        }
    }
    return std::nullopt;
}

std::filesystem::path serverPath(const std::string& uri, const std::string& name) {
    return std::filesystem::path(uri + kSeparator + name);
}

std::optional<ServerPath> parseServerPath(const std::filesystem::path& p) {
    const std::string& text = p.native();
    const std::size_t sep = text.find(kSeparator);
    if (sep == std::string::npos || !isServerUri(text.substr(0, sep))) return std::nullopt;
    return ServerPath{text.substr(0, sep), text.substr(sep + 1)};
}

std::optional<std::string> tableNameOf(const std::string& name) {
    if (name.size() <= 3 || name.find_first_of("/\\") != std::string::npos) return std::nullopt;
    if (!textEquals(std::string_view(name).substr(name.size() - 3), ".db", true)) return std::nullopt;
    return name.substr(0, name.size() - 3);
}

}  // namespace host::data::server
