// Workspaces: where the default one lies, whether a folder is one, and making a
// new one (its alias file, its folders and the launcher's own files) or the demo's.
#include "app/workspace.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "host/data/aliases.h"
#include "startup/launcher_names.h"

namespace launcher {
const std::map<std::string, std::string>& embeddedFiles();
}

namespace app {

namespace fs = std::filesystem;

fs::path defaultWorkspace() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return fs::path(xdg) / "zorbel";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "zorbel";
}

bool isWorkspace(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "aliases", ec);
}

host::Result<> aliasFileProblem(const fs::path& dir) {
    const fs::path file = dir / "aliases";
    std::error_code ec;
    const auto link = fs::symlink_status(file, ec);
    if (!fs::exists(link)) return {};
    const auto target = fs::status(file, ec);
    if (!fs::exists(target)) return host::fail("the alias file " + file.string() + " is a link to nothing");
    if (fs::is_directory(target)) return host::fail("the alias file " + file.string() + " is a folder");
    if (!fs::is_regular_file(target)) return host::fail("the alias file " + file.string() + " is not a regular file");
    return {};
}

host::Result<std::vector<std::string>> makeWorkspace(const fs::path& dir) {
    std::error_code ec;
    HOST_TRY(aliasFileProblem(dir));
    std::vector<std::string> kept;
    const std::string folders[] = {launcher::kWorkspaceOwnFolder, "form", "db", "lib", "work"};
    for (const std::string& sub : folders) {
        fs::create_directories(dir / sub, ec);
        if (ec) return host::fail("cannot make the folder " + (dir / sub).string() + ": " + ec.message());
    }
    for (auto& [name, content] : launcher::embeddedFiles()) {
        // Only what is missing is written: a file already there (a form the
        // user changed, a link) stays as it is.
        const fs::path file = dir / launcher::kWorkspaceOwnFolder / name;
        if (fs::exists(fs::symlink_status(file, ec))) {
            kept.push_back((fs::path(launcher::kWorkspaceOwnFolder) / name).string());
            continue;
        }
        // Written aside and renamed into place, so that a kill leaves the file
        // whole or missing, never cut short (and so kept as it is next time).
        const fs::path tmp = file.string() + ".new";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << content;
            out.flush();
            if (!out) {
                fs::remove(tmp, ec);
                return host::fail("cannot write " + tmp.string());
            }
        }
        fs::rename(tmp, file, ec);
        if (ec) {
            const std::string why = ec.message();
            fs::remove(tmp, ec);
            return host::fail("cannot write " + file.string() + ": " + why);
        }
    }
    host::data::Aliases aliases;
    for (const char* a : {"util", "form", "db", "lib", "work"}) aliases.addAlias(a, "Standard", a);
    // The alias file is written last: a workspace without it counts as new.
    HOST_TRY(aliases.save(dir / "aliases"));
    return kept;
}

host::Result<fs::path> makeDemoWorkspace() {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path() / "zorbel-demo-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return host::fail("cannot make a temporary folder");
    fs::path dir = tmpl;
    auto made = makeWorkspace(dir);
    host::Result<> filled = made ? addDemoSamples(dir) : host::Result<>(made.failure());
    if (!filled) {
        fs::remove_all(dir, ec);  // a half-made demo is of no use to anyone
        return filled.failure();
    }
    return dir;
}

}  // namespace app
