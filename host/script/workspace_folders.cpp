// The folders a script may reach, taken once when the outermost play
// begins, and the test of a path against them on its real path, so that a
// link inside a folder that leads out of it is outside too.
#include "host/script/workspace_folders.h"

#include "host/data/server/server_path.h"

namespace host::script {

namespace fs = std::filesystem;

fs::path realPath(const fs::path& file) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) absolute = file;
    fs::path real = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : real;
}

WorkspaceFolders WorkspaceFolders::of(const ScriptHost& host) {
    WorkspaceFolders f;
    const data::HostNames& names = host.names();
    f.roots_.push_back(realPath(names.workingDirectory()));
    if (!names.aliases().base().empty()) f.roots_.push_back(realPath(names.aliases().base()));
    for (const auto& [alias, path] : names.aliases().all()) {
        (void)path;
        auto folder = names.resolve(":" + alias + ":");
        if (folder && !data::server::isServerPath(*folder)) f.roots_.push_back(realPath(*folder));
    }
    return f;
}

bool WorkspaceFolders::contains(const fs::path& file) const {
    // A table on a server is reached through its alias, which a script can
    // neither add nor repoint.
    if (data::server::isServerPath(file)) return true;
    const fs::path real = realPath(file);
    for (const fs::path& root : roots_) {
        auto r = root.begin(), p = real.begin();
        while (r != root.end() && p != real.end() && *r == *p) ++r, ++p;
        // A root's trailing separator is an empty last component.
        if (r == root.end() || (std::next(r) == root.end() && r->empty())) return true;
    }
    return false;
}

Result<> WorkspaceFolders::admit(const fs::path& file, const std::string& name) const {
    if (contains(file)) return {};
    return fail(name + " is outside the workspace's folders");
}

}  // namespace host::script
