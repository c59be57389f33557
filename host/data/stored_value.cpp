// StoredValue: a value as SQLite stored it, bound back exactly as read and
// compared as SQLite orders its column.
#include "host/data/stored_value.h"

#include <cstring>

#include "host/data/connection.h"

namespace host::data {

// Carries column values from a SQLite row into later statements, and orders them in memory. The
// reading functions keep the storage class beside the value, and the binding functions choose the
// bind call by that class, so nothing is converted on the way. Comparison ranks the classes first
// and looks at the contents only within one rank; keys compare column by column until one differs.
// The type says which other member counts, and the rest keep their defaults.
StoredValue StoredValue::ofInteger(std::int64_t v) {
    StoredValue s;
    s.type = SQLITE_INTEGER;
    s.integer = v;
    return s;
}

StoredValue StoredValue::ofText(std::string v) {
    StoredValue s;
    s.type = SQLITE_TEXT;
    s.bytes = std::move(v);
    return s;
}

// Stricter than compareStored(): integer 1 and real 1.0 differ here but compare as 0 there. Two
// NULLs are equal, unlike in SQL.
bool StoredValue::operator==(const StoredValue& o) const {
    if (type != o.type) return false;
    switch (type) {
        case SQLITE_INTEGER: return integer == o.integer;
        case SQLITE_FLOAT: return real == o.real;
        case SQLITE_TEXT:
        case SQLITE_BLOB: return bytes == o.bytes;
        default: return true;
    }
}

StoredValue readStored(const Stmt& q, int col) {
    StoredValue v;
    // Asked before the value is fetched, as SQLite defines the column type only until a conversion
    // takes place.
    v.type = q.type(col);
    switch (v.type) {
        case SQLITE_INTEGER: v.integer = q.integer(col); break;
        case SQLITE_FLOAT: v.real = q.real(col); break;
        case SQLITE_TEXT: v.bytes = std::string(q.text(col)); break;
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(q.raw(), col);
            int n = sqlite3_column_bytes(q.raw(), col);
            // SQLite gives a null pointer for a blob of length 0; bytes then stays empty while the
            // type still says blob.
            if (p && n > 0) v.bytes.assign(static_cast<const char*>(p), static_cast<std::size_t>(n));
            break;
        }
        default: break;
    }
    return v;
}

OrderKey readStoredKey(const Stmt& q, int col, int count) {
    OrderKey k;
    k.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) k.push_back(readStored(q, col + i));
    return k;
}

void bindStored(Stmt& q, int i, const StoredValue& v) {
    switch (v.type) {
        case SQLITE_INTEGER: return q.bindInt(i, v.integer);
        case SQLITE_FLOAT: return q.bindDouble(i, v.real);
        case SQLITE_TEXT: return q.bindText(i, v.bytes);
        case SQLITE_BLOB:
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so v need not outlive the call. data()
            // is not null even when empty, so an empty blob is not bound as NULL.
            sqlite3_bind_blob(q.raw(), i, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
            return;
        default: return q.bindNull(i);
    }
}

int bindStoredKey(Stmt& q, int i, const OrderKey& k) {
    // A key of three values with i = 2 fills parameters 2, 3 and 4 and gives 5.
    for (const auto& v : k) bindStored(q, i++, v);
    return i;
}

namespace {

int storageRank(int type) {
    switch (type) {
        case SQLITE_NULL: return 0;
        case SQLITE_INTEGER:
        // Integers and reals share a rank, so 2 sorts before 2.5 by value and not by class.
        case SQLITE_FLOAT: return 1;
        case SQLITE_TEXT: return 2;
        default: return 3;
    }
}

int sign(long double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int compareBytes(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    // memcmp compares unsigned bytes, so bytes from 0x80 up sort after ASCII. When one is the
    // start of the other, the shorter comes first: "ab" before "abc".
    if (int c = n ? std::memcmp(a.data(), b.data(), n) : 0) return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

int compareStored(const StoredValue& a, const StoredValue& b, bool hostText) {
    const int ra = storageRank(a.type), rb = storageRank(b.type);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 1:
            // Compared without subtracting: the difference could overflow, and a long double need
            // not hold 64 bits exactly.
            if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
                return a.integer == b.integer ? 0 : (a.integer < b.integer ? -1 : 1);
            // Two equal infinities subtract to NaN, which sign() turns into 0, so they still
            // compare equal.
            return sign((a.type == SQLITE_INTEGER ? static_cast<long double>(a.integer) : a.real) -
                        (b.type == SQLITE_INTEGER ? static_cast<long double>(b.integer) : b.real));
        case 2: return hostText ? hostCompare(a.bytes, b.bytes) : compareBytes(a.bytes, b.bytes);
        case 3: return compareBytes(a.bytes, b.bytes);
        default: return 0;
    }
}

int compareKeys(const OrderKey& a, const OrderKey& b, const std::vector<bool>& hostText) {
    const std::size_t n = std::min(a.size(), b.size());
    // A column beyond the end of hostText compares byte for byte.
    for (std::size_t i = 0; i < n; ++i)
        if (int c = compareStored(a[i], b[i], i < hostText.size() && hostText[i])) return c;
    // A key that is the beginning of the other sorts before it.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace host::data
