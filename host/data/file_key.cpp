// The key a file is known by across the host: its canonical path, or its
// absolute normal path when it cannot be made canonical.
#include "host/data/file_key.h"

#include <system_error>

namespace host::data {

std::string fileKey(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
    if (ec) canonical = std::filesystem::absolute(file, ec).lexically_normal();
    return canonical.string();
}

}  // namespace host::data
