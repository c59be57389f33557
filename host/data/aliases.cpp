// The alias table: names to folders, loaded from and saved to a workspace's
// aliases file, with names checked before they are added.
#include "host/data/aliases.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "host/core/text.h"
#include "host/data/server/server_path.h"

namespace host::data {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// An alias name without its outer colons and the blanks around it.
std::string bareName(std::string_view name) {
    std::string n = trim(name);
    if (!n.empty() && n.front() == ':') n.erase(0, 1);
    if (!n.empty() && n.back() == ':') n.pop_back();
    return n;
}

// An alias name as a key: outer colons dropped, letter case folded. "" when
// the name can't be an alias name (empty, a colon or line break inside, a
// blank next to its colons, which no host name could ever reach).
std::string keyOf(std::string_view name) {
    std::string n = bareName(name);
    if (n.empty() || n.find_first_of(":\r\n=") != std::string::npos) return "";
    if (isBlank(n.front()) || isBlank(n.back())) return "";
    return foldCase(n);
}

}  // namespace

Result<Aliases> Aliases::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("the alias file " + file.string() + " cannot be opened");
    Aliases a;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        auto eq = t.find('=');
        if (eq != std::string::npos) {
            const std::string bare = bareName(t.substr(0, eq));
            if (!bare.empty() && (isBlank(bare.front()) || isBlank(bare.back()))) {
                // Loaded it could never be used: it is left out, and said so.
                a.warnings_.push_back("line " + std::to_string(number) + " of " + file.string() +
                                      " is left out: " + checkName(t.substr(0, eq)).reason());
                continue;
            }
        }
        std::string key = eq == std::string::npos ? "" : keyOf(t.substr(0, eq));
        std::string path = eq == std::string::npos ? "" : trim(t.substr(eq + 1));
        // Carriage returns and blanks at the path's end would not come back
        // from a save (a line's last carriage return is its end): not kept.
        while (!path.empty() && (path.back() == '\r' || isBlank(path.back()))) path.pop_back();
        if (eq == std::string::npos || key.empty() || path.empty())
            return fail("line " + std::to_string(number) + " of " + file.string() + " is not of the form name=path");
        if (auto secret = server::secretIn(path); secret && server::isServerUri(path)) {
            // The line is not kept, and its text is not repeated: it holds the secret.
            a.warnings_.push_back("line " + std::to_string(number) + " of " + file.string() +
                                  " (the alias " + bareName(t.substr(0, eq)) + ") is left out: " + *secret);
            continue;
        }
        a.map_[key] = path;
    }
    if (in.bad()) return fail("the alias file " + file.string() + " cannot be read");
    return a;
}

Result<> Aliases::save(const std::filesystem::path& file) const {
    // Written to a side file and renamed, so a reader never sees half a file.
    std::filesystem::path tmp = file;
    tmp += ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        // A name that begins with '#' is written with its colon, or it would
        // read back as a comment.
        for (const auto& [name, path] : map_) out << (name.front() == '#' ? ":" : "") << name << '=' << path << '\n';
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return fail("the alias file " + file.string() + " cannot be written");
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::string why = "the alias file " + file.string() + " cannot be written: " + ec.message();
        std::filesystem::remove(tmp, ec);
        return fail(std::move(why));
    }
    return {};
}

Result<> Aliases::checkName(const std::string& name) {
    const std::string bare = bareName(name);
    if (bare.empty()) return fail("an alias needs a name");
    if (isBlank(bare.front()) || isBlank(bare.back()))
        return fail("the alias name \"" + trim(name) + "\" has a blank next to its colons");
    if (bare.find_first_of(":\r\n=") != std::string::npos)
        return fail("the alias name \"" + trim(name) + "\" holds a colon, an equals sign or a line break");
    return {};
}

std::string Aliases::getAliasPath(const std::string& name) const {
    auto it = map_.find(keyOf(name));
    return it == map_.end() ? "" : it->second;
}

bool Aliases::addAlias(const std::string& name, const std::string& type, const std::string& path) {
    if (!textEquals(type, "Standard", true)) return false;
    std::string key = keyOf(name);
    // Blanks at the path's ends are not kept, as saving and loading would
    // not keep them; an empty path would read back as "undefined"; a line
    // break can't be saved.
    std::string p = trim(path);
    if (key.empty() || p.empty() || p.find_first_of("\r\n") != std::string::npos) return false;
    // A server's password is never kept with its alias.
    if (server::isServerUri(p) && server::secretIn(p)) return false;
    map_[key] = std::move(p);
    return true;
}

void Aliases::remove(const std::string& name) { map_.erase(keyOf(name)); }

}  // namespace host::data
