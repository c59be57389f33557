// A field's value as its column of a table file stores it, and back. An
// alpha key field stores its blank as '' (a key column can't hold NULL),
// every other blank is NULL.
#pragma once

#include "host/core/result.h"
#include "host/data/stored_value.h"
#include "host/data/structure.h"
#include "host/data/table.h"

namespace host::data {
class Stmt;
}

namespace host::data::tablefile {

// What bindValue binds for a value.
StoredValue storedValue(const FieldType& t, const Value& v, bool keyColumn);
void bindValue(Stmt& q, int i, const FieldType& t, const Value& v, bool keyColumn);
Value readValue(const Stmt& q, int col, const FieldType& t);
// The value of a field of any code but A and M from its column's storage
// class and number (SQLITE_INTEGER: `integer`, SQLITE_FLOAT: `real`), as
// readValue reads it.
Value numericValue(const FieldType& t, int storageType, std::int64_t integer, double real);
// The fields of a record, as Layout::columns lists them, from `col` on.
Record readRecord(const Stmt& q, int col, const Structure& s);

// Brings a record into the kinds of its fields and checks that it can be
// stored: one value per field, each fitting, no blank non-alpha key field.
Result<Record> prepareRecord(const Structure& s, const Record& in);

}  // namespace host::data::tablefile
