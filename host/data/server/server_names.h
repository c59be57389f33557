// A server alias as the host's file operations see it: the tables it holds
// are its files, listed as NAME.db; a name it does not hold is no file, and
// a server that can't be reached holds none (the link says why, at once for
// 30 s after a failure).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace host::data::server {

// Whether a server path names a table or view the server has.
bool hasTable(const std::filesystem::path& serverPath);

// The names ("orders.db") of the tables and views visible on the server of
// a server path, in byte order.
Result<std::vector<std::string>> tableFileNames(const std::filesystem::path& serverPath);

// Why a table on a server is not deleted by the host.
inline constexpr const char* kDropRefused = "a table on a server is dropped with the server's own tools";

}  // namespace host::data::server
