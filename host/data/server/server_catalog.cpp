// Reading the server's catalog (pg_class, pg_attribute, pg_index) for the
// tables a host name may find, and creating tables from host types.
#include "host/data/server/server_catalog.h"

#include "host/core/text.h"

namespace host::data::server {

// The fourth column is true for views, materialized views and foreign tables. Visible means
// reachable by bare name through the search path, so of two tables with the same name just the
// first schema's appears. The "C" collation sorts by bytes whatever the database's locale, which
// keeps findRelation's choice stable.
Result<std::vector<Relation>> visibleRelations(Link& link) {
    auto rows = link.run(
        "SELECT c.oid::text, n.nspname, c.relname, c.relkind <> 'r' AND c.relkind <> 'p' FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
        "AND pg_table_is_visible(c.oid) AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "ORDER BY c.relname COLLATE \"C\"");
    HOST_TRY(rows);
    std::vector<Relation> out;
    for (int i = 0; i < rows->count(); ++i)
        out.push_back({rows->text(i, 0), rows->text(i, 1), rows->text(i, 2), rows->text(i, 3) == "t"});
    return out;
}

// An exact name wins even when a case-folded match came earlier, so the loop runs on after noting
// the first folded one. With "ORDERS" and "Orders" present, "orders" gives "ORDERS", the first in
// byte order. No match is a success holding nullopt, not a failure.
Result<std::optional<Relation>> findRelation(Link& link, const std::string& name) {
    auto all = visibleRelations(link);
    HOST_TRY(all);
    const Relation* folded = nullptr;
    const std::string want = foldCase(name);
    for (const Relation& r : *all) {
        if (r.name == name) return std::optional<Relation>(r);
        if (!folded && foldCase(r.name) == want) folded = &r;
    }
    return folded ? std::optional<Relation>(*folded) : std::nullopt;
}

// Key entries are positions in s.columns, not attnums, because dropped columns leave gaps: with
// attnums 1, 3, 4 a primary key on 4 becomes position 2.
Result<Shape> shapeOf(Link& link, const Relation& r) {
    auto cols = link.run(
        "SELECT a.attname, t.typname, a.atttypmod, format_type(a.atttypid, a.atttypmod), "
        "a.atthasdef OR a.attidentity <> '' OR a.attgenerated <> '', a.attnum FROM pg_attribute a "
        "JOIN pg_type t ON t.oid = a.atttypid WHERE a.attrelid = $1::oid AND a.attnum > 0 "
        "AND NOT a.attisdropped ORDER BY a.attnum",
        {r.oid});
    HOST_TRY(cols);
    Shape s;
    std::vector<std::string> attnums;
    for (int i = 0; i < cols->count(); ++i) {
        s.columns.push_back(columnOf(cols->text(i, 0), cols->text(i, 1), std::atoi(cols->text(i, 2).c_str()),
                                     cols->text(i, 3), cols->text(i, 4) == "t"));
        attnums.push_back(cols->text(i, 5));
    }
    // The ordinality keeps the columns in the key's own order, which may differ from the table's.
    // Without a primary key no row comes back and s.key stays empty.
    auto key = link.run(
        "SELECT k.attnum::text FROM pg_index i, unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) "
        "WHERE i.indrelid = $1::oid AND i.indisprimary ORDER BY k.n",
        {r.oid});
    HOST_TRY(key);
    for (int i = 0; i < key->count(); ++i)
        for (std::size_t c = 0; c < attnums.size(); ++c)
            if (attnums[c] == key->text(i, 0)) s.key.push_back(static_cast<int>(c));
    return s;
}

std::string qualified(const Link& link, const Relation& r) { return link.ident(r.schema) + "." + link.ident(r.name); }

// The name goes in without a schema, so the server creates the table in the first usable schema of
// its search path.
Result<> createRelation(Link& link, const std::string& name, const std::vector<FieldDef>& fields) {
    if (fields.empty()) return fail("a table needs at least one field");
    std::string sql = "CREATE TABLE " + link.ident(name) + " (";
    for (std::size_t i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + link.ident(fields[i].name) + " " + sqlTypeOf(fields[i].type);
    sql += ")";
    HOST_TRY(link.run(sql, {}, true));
    return {};
}

}  // namespace host::data::server
