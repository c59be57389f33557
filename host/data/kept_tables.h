// Connections to table files kept open between the calls of an operation
// that works on a table for one call (the listing, a cursor opened and
// closed again), so that each call does not pay for opening and checking the
// file again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/data/table_file.h"

namespace host::data::tablefile {

// A kept connection holds no lock. It is handed out again only for the same
// file (not moved, replaced or deleted since) with the same schema; otherwise
// the table is opened anew, as openTable does.
Result<std::unique_ptr<Connection>> takeTable(const std::filesystem::path& file, Structure* structure);
// `readAt` is the schema version the structure was read at: a connection
// whose table was rebuilt since (a new key by another handle) is not kept,
// since its structure no longer describes the file.
void keepTable(std::unique_ptr<Connection> c, const Structure& structure,
               std::optional<std::int64_t> readAt = std::nullopt);
// The database's schema version (it moves with every change of its tables).
std::optional<std::int64_t> schemaVersion(Connection& c);

}  // namespace host::data::tablefile
