// The tables of a server alias as files: whether one exists, and their names
// for a listing.
#include "host/data/server/server_names.h"

#include "host/data/server/server_catalog.h"
#include "host/data/server/server_path.h"

namespace host::data::server {

// Every failure on the way, an unreachable server included, counts as no table.
bool hasTable(const std::filesystem::path& serverPath) {
    auto sp = parseServerPath(serverPath);
    if (!sp) return false;
    auto name = tableNameOf(sp->name);
    if (!name) return false;
    auto link = Link::of(sp->uri);
    if (!link) return false;
    auto found = findRelation(**link, *name);
    // The first test is that the catalog could be read, the second that it held the name.
    return found && found->has_value();
}

// Unlike hasTable, this passes a connection or catalog failure on to the caller.
Result<std::vector<std::string>> tableFileNames(const std::filesystem::path& serverPath) {
    auto sp = parseServerPath(serverPath);
    if (!sp) return fail(serverPath.string() + " does not name a server");
    if (!sp->name.empty()) return fail("a server has no folders", FailureKind::NotFound);
    auto link = Link::of(sp->uri);
    HOST_TRY(link);
    auto all = visibleRelations(**link);
    HOST_TRY(all);
    std::vector<std::string> out;
    // tableNameOf takes the extension off again: "orders" is listed as "orders.db" and opened as
    // "orders".
    for (const Relation& r : *all) out.push_back(r.name + ".db");
    return out;
}

}  // namespace host::data::server
