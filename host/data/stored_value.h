// A value as SQLite stores it, whatever its storage class (NULL, integer,
// real, text or blob), so that a cursor can hand back to SQLite exactly what
// it read from a row: a key written by another program as a blob is bound
// as that blob again, never as text. Keys of a table's order are lists of
// these; they are compared as SQLite orders the column (numbers before text
// before blobs; text by the column's collation).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host::data {

class Stmt;

struct StoredValue {
    int type = SQLITE_NULL;  // SQLITE_NULL, _INTEGER, _FLOAT, _TEXT or _BLOB
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;  // of a text or a blob

    static StoredValue ofInteger(std::int64_t v);
    static StoredValue ofText(std::string v);

    // The same storage class and the same value (texts byte for byte).
    bool operator==(const StoredValue& o) const;
};

// The order columns of one record: the values its place in the order is
// made of, as stored.
using OrderKey = std::vector<StoredValue>;

StoredValue readStored(const Stmt& q, int col);
OrderKey readStoredKey(const Stmt& q, int col, int count);
void bindStored(Stmt& q, int i, const StoredValue& v);
// Binds the values from parameter i on; gives the next parameter index.
int bindStoredKey(Stmt& q, int i, const OrderKey& k);

// SQLite's order of two stored values in a column whose text compares by
// the host collation (hostText) or byte for byte: NULL first, then numbers
// by value, text, blobs by their bytes. <0, 0, >0.
int compareStored(const StoredValue& a, const StoredValue& b, bool hostText);
// Two keys in the order of their columns; `hostText[i]` tells column i's text order.
int compareKeys(const OrderKey& a, const OrderKey& b, const std::vector<bool>& hostText);

}  // namespace host::data
