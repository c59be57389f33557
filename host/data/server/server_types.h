// How the host sees a PostgreSQL column: its type code, how its values are
// read from the server's text and written back as text parameters.
//   varchar(n), char(n), n <= 255   A n (char's padding dropped)
//   text, longer or unbounded ones  M
//   smallint S, integer I           real, double precision, numeric(p <= 15) N
//   bigint                          N; a value beyond +-2^53 comes as its text, read only
//   date D, time T, boolean L       a value the host can't hold (BC, infinity,
//                                   fractions of a second) comes as its text
//   timestamp(tz), json, bytea,     read-only text (ISO, the session in UTC)
//   arrays and every other type
// NULL is the host's blank; an empty text shows blank too and is written
// only when the field is edited.
#pragma once

#include <optional>
#include <string>

#include "host/data/server/server_link.h"
#include "host/data/structure.h"

namespace host::data::server {

enum class ReadAs { Text, Padded, SmallInt, LongInt, Number, BigInt, Date, Time, Logical, AsText };

struct Column {
    std::string name;        // as on the server
    std::string sqlType;     // format_type(): "character varying(40)"
    FieldType type;          // the host's type
    ReadAs read = ReadAs::Text;
    std::optional<std::string> readOnly;  // why the host only reads it
    bool hasDefault = false;              // a default, identity or generated value
    bool isText() const { return read == ReadAs::Text || read == ReadAs::Padded; }
};

// A column from the catalog's type name (pg_type.typname), type modifier and
// formatted type.
Column columnOf(const std::string& name, const std::string& typname, int typmod, const std::string& formatted,
                bool hasDefault);

// A value from the server's text (nullopt text: NULL).
Value readValue(const Column& c, const std::optional<std::string>& text);

// The text parameter for a value (nullopt: NULL). A blank alpha key field
// is written as '' (a key holds no NULL).
Param paramOf(const Column& c, const Value& v, bool keyColumn);

// The host type's column type for a table created on the server.
std::string sqlTypeOf(const FieldType& t);

// SQL for a text with its letter case folded as the host folds it, and the
// two ORDER BY terms that put texts in the host's order (folded, then
// exact, both byte for byte).
std::string foldedSql(const std::string& text);
std::string hostOrderSql(const std::string& text);

}  // namespace host::data::server
