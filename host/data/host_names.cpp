// Resolves host names (":alias:rest" or a path, either separator) to paths in
// the file system, relative names under the working directory.
#include "host/data/host_names.h"

#include <system_error>
#include <vector>

#include "host/core/text.h"
#include "host/data/filesystem.h"
#include "host/data/server/server_path.h"

namespace fs = std::filesystem;

namespace host::data {

namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }

// The components of a name; both separators count, empty ones are dropped.
std::vector<std::string> components(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSep(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !isSep(s[j])) ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// One component below `dir`: the exact name when it exists, otherwise the
// folder's entry that equals it ignoring case (the first in byte order when
// there are several), otherwise the name as given.
fs::path step(const fs::path& dir, const std::string& name) {
    if (name == "." || name == "..") return dir / name;  // as the file system has them
    fs::path exact = dir / name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    const fs::path where = dir.empty() ? fs::path(".") : dir;
    if (!fs::is_directory(where, ec)) return exact;
    const std::string folded = foldCase(name);
    std::string best;
    bool found = false;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (foldCase(entry) != folded) continue;
        if (!found || entry < best) best = entry;
        found = true;
    }
    return found ? dir / best : exact;
}

fs::path walk(fs::path at, const std::vector<std::string>& parts) {
    for (const auto& p : parts) at = step(at, p);
    return at;
}

bool isAbsoluteText(std::string_view s) { return !s.empty() && isSep(s[0]); }

// An alias's folder: its stored path, relative ones under the alias base.
fs::path aliasFolder(const Aliases& aliases, const std::string& stored) {
    fs::path start = isAbsoluteText(stored) ? fs::path("/") : aliases.base();
    return walk(start, components(stored));
}

}  // namespace

fs::path HostNames::workingDirectory() const {
    std::string work = aliases_->getAliasPath("work");
    if (work.empty()) return aliases_->base();
    return aliasFolder(*aliases_, work);
}

std::optional<fs::path> HostNames::resolve(const std::string& hostName, const std::string& defaultExt) const {
    if (hostName.empty() || hostName.find('\0') != std::string::npos) return std::nullopt;
    fs::path start;
    std::string server;
    std::string_view rest = hostName;
    if (hostName[0] == ':') {
        auto close = hostName.find(':', 1);
        if (close == std::string::npos || close == 1) return std::nullopt;
        std::string stored = aliases_->getAliasPath(hostName.substr(1, close - 1));
        if (stored.empty()) return std::nullopt;
        if (server::isServerUri(stored))
            server = stored;
        else
            start = aliasFolder(*aliases_, stored);
        rest = std::string_view(hostName).substr(close + 1);
    } else if (isAbsoluteText(hostName)) {
        start = "/";
    } else {
        start = workingDirectory();
    }
    std::vector<std::string> parts = components(rest);
    // The default extension goes to a last component that names a file, and
    // only when the name ends in one (":form:" and "dir\\" are folders).
    if (!defaultExt.empty() && !parts.empty() && !isSep(hostName.back()) && parts.back() != "." &&
        parts.back() != ".." && extensionStart(parts.back()) == std::string::npos)
        parts.back() += defaultExt;
    if (!server.empty()) {
        // A server has no folders: the rest stays as written, and the server
        // finds the table its last part names (or finds none).
        std::string name;
        for (const auto& p : parts) name += (name.empty() ? "" : "/") + p;
        if (isSep(hostName.back()) && !name.empty()) name += '/';
        return server::serverPath(server, name);
    }
    return walk(start, parts);
}

}  // namespace host::data
