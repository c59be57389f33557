// The key a file is known by across the host: its canonical path, or its
// absolute normal path when it cannot be made canonical.
#include "host/data/file_key.h"

#include <system_error>

#include "host/core/text.h"
#include "host/data/server/server_path.h"

namespace host::data {

std::string fileKey(const std::filesystem::path& file) {
    // A table on a server is known by its server and its name in any letter
    // case, as the server finds it; the file system is never asked.
    if (auto sp = server::parseServerPath(file)) return server::serverPath(sp->uri, foldCase(sp->name)).string();
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
    if (ec) canonical = std::filesystem::absolute(file, ec).lexically_normal();
    return canonical.string();
}

}  // namespace host::data
