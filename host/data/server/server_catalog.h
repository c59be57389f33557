// What the server's catalog says: the tables and views the connection's
// search_path makes visible, the one a host name finds, its columns and its
// primary key; and the making of a new table from host field types.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/data/server/server_link.h"
#include "host/data/server/server_types.h"

namespace host::data::server {

struct Relation {
    std::string oid;
    std::string schema;
    std::string name;
    bool isView = false;  // a view, materialized view or foreign table: read only
};

// The tables and views visible through search_path, in byte order of their names.
Result<std::vector<Relation>> visibleRelations(Link& link);

// The relation a name finds, as a file is found: the exact name, else the
// first in byte order that equals it with letter case folded; nullopt when
// none does.
Result<std::optional<Relation>> findRelation(Link& link, const std::string& name);

struct Shape {
    std::vector<Column> columns;
    std::vector<int> key;  // column index of each primary key column, leading first
};

Result<Shape> shapeOf(Link& link, const Relation& r);

// The relation's name quoted for SQL, with its schema.
std::string qualified(const Link& link, const Relation& r);

// Makes a table of these host fields (A n -> varchar(n), N -> double
// precision, ...: sqlTypeOf); an existing table of that name is refused.
Result<> createRelation(Link& link, const std::string& name, const std::vector<FieldDef>& fields);

}  // namespace host::data::server
