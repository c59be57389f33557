// The host's alias table: names (without colons, letter case ignored) to
// directory paths. A workspace keeps it in the file `aliases` at its root,
// one `name=path` a line; a relative path is relative to the workspace.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace host::data {

class Aliases {
public:
    Aliases() = default;

    // Reads an alias file. Blank lines and lines starting with '#' are passed
    // over; a line without '=', with an empty name or path, or with a colon
    // inside the name is an error (the reason names its number). Blanks
    // around name and path are dropped, a CR before the line end too; a
    // later line for the same name replaces the earlier one. A name with a
    // blank next to its colons (":d :=db"), which no host name could reach,
    // is left out with a warning naming its line (warnings()); blanks inside
    // a name ("q r=db") are part of it. A path that names a PostgreSQL
    // server (server/server_path.h) with a password in it is left out the
    // same way: passwords live in ~/.pgpass, never in the alias table.
    static Result<Aliases> load(const std::filesystem::path& file);

    // What load() left out, one line each, for standard error.
    const std::vector<std::string>& warnings() const { return warnings_; }

    // Why `name` (with or without its colons) cannot be an alias name: empty,
    // a blank next to its colons, or a colon, "=" or line break inside it.
    static Result<> checkName(const std::string& name);

    // Writes the aliases to a file, one `name=path` a line (used when a new
    // workspace is made; aliases added at run time are never saved by the host).
    Result<> save(const std::filesystem::path& file) const;

    // The stored path text of an alias, unchanged; "" when undefined.
    // `name` is given without colons (":name:" is taken too); letter case is ignored.
    std::string getAliasPath(const std::string& name) const;

    // Adds (or replaces) an alias. `name` may be given with or without its
    // colons. Only the type "Standard" is known (letter case ignored); another
    // type gives false, and so do a name that checkName refuses, an empty
    // path (it would read back as undefined), a line break in the path and a
    // server URI holding a password.
    bool addAlias(const std::string& name, const std::string& type, const std::string& path);

    // Removes an alias; unknown names are ignored.
    void remove(const std::string& name);

    // The folder that relative paths stored in aliases are relative to.
    void setBase(const std::filesystem::path& base) { base_ = base; }
    const std::filesystem::path& base() const { return base_; }

    // name (lower case) -> stored path text
    const std::map<std::string, std::string>& all() const { return map_; }

private:
    std::map<std::string, std::string> map_;
    std::filesystem::path base_;
    std::vector<std::string> warnings_;
};

}  // namespace host::data
