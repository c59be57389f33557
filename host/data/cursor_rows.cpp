// KeptRows: a cursor's rows read in one run, kept as compact cells of their
// columns (texts in one shared buffer) and turned into host values and keys
// only when they are read.
#include "host/data/cursor_rows.h"

#include <cstring>

#include "host/data/connection.h"
#include "host/data/field_codec.h"

namespace host::data {

// Keeps a pointer to `s`, not a copy. Setting width_ to 0 first makes clear() rebuild the field
// tables; without it, a new structure with as many fields as the last one would keep the old type
// codes.
void KeptRows::reset(const Structure& s, int keyColumns) {
    s_ = &s;
    keyColumns_ = keyColumns;
    width_ = 0;
    clear();
}

void KeptRows::clear() {
    rows_ = 0;
    bytes_.clear();
    read_.assign(s_->fields.size(), 0);
    // The field tables are reused when the rows already hold all the fields; after a select() of
    // fewer fields they are built again below.
    if (width_ && complete()) return;
    selected_.resize(s_->fields.size());
    slot_.resize(s_->fields.size());
    codes_.resize(s_->fields.size());
    for (std::size_t f = 0; f < selected_.size(); ++f) {
        selected_[f] = slot_[f] = static_cast<int>(f);
        codes_[f] = s_->fields[f].type.code;
    }
    // Two order columns and five fields make rows of 7 cells.
    width_ = keyColumns_ + static_cast<long>(selected_.size());
}

void KeptRows::select(const std::vector<int>& fields) {
    rows_ = 0;
    bytes_.clear();
    // Sized by the structure and not by the selection, because field() marks it by structure field
    // number.
    read_.assign(s_->fields.size(), 0);
    selected_ = fields;
    // Selecting fields {3, 1} of a five-field structure gives slot_ {-1, 1, -1, 0, -1}: field 3 is
    // the first cell after the order columns, field 1 the second.
    slot_.assign(s_->fields.size(), -1);
    codes_.resize(fields.size());
    for (std::size_t j = 0; j < fields.size(); ++j) {
        slot_[static_cast<std::size_t>(fields[j])] = static_cast<int>(j);
        codes_[j] = s_->fields[static_cast<std::size_t>(fields[j])].type.code;
    }
    width_ = keyColumns_ + static_cast<long>(fields.size());
}

// field() sets the marks, and only for a field the rows hold; asking for one that is not held
// leaves no mark.
std::vector<int> KeptRows::fieldsRead() const {
    std::vector<int> out;
    for (std::size_t f = 0; f < read_.size(); ++f)
        if (read_[f]) out.push_back(static_cast<int>(f));
    return out;
}

// The pointer holds only until the next startRow(), which may move the cells. The row's cells can
// still carry values from rows cleared earlier, so the caller has to set each of them.
KeptRows::Cell* KeptRows::startRow() {
    const std::size_t need = static_cast<std::size_t>((rows_ + 1) * width_);
    // Growth at least doubles: with 7 cells a row and 14 in store, a third row needs 21 and gets
    // 28, so the fourth costs nothing.
    if (cells_.size() < need) cells_.resize(std::max(need, 2 * cells_.size()));
    return cells_.data() + rows_++ * width_;
}

// The cell keeps an offset into bytes_, not a pointer, since bytes_ may move as it grows. The
// offset shares its storage with integer and real, so a caller that zeroes the cell must do so
// before this call.
void KeptRows::putBytes(Cell& c, int type, const char* p, std::size_t n) {
    c.type = static_cast<std::uint8_t>(type);
    c.offset = bytes_.size();
    c.size = static_cast<std::uint32_t>(n);
    if (n) bytes_.append(p, n);
}

// The columns are read through their values: one call into the statement
// a column (the connections are opened without a mutex).
void KeptRows::putStored(Cell& c, const Stmt& q, int col) {
    sqlite3_value* v = sqlite3_column_value(q.raw(), col);
    const int type = sqlite3_value_type(v);
    c.type = static_cast<std::uint8_t>(type);
    c.size = 0;
    switch (type) {
        case SQLITE_INTEGER: c.integer = sqlite3_value_int64(v); break;
        case SQLITE_FLOAT: c.real = sqlite3_value_double(v); break;
        case SQLITE_TEXT: {
            // The text is fetched before its length: SQLite may convert the value to UTF-8 here,
            // and the length must be that of the converted bytes. A null pointer is kept as size
            // 0.
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            putBytes(c, type, p, p ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0);
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
            putBytes(c, type, p, p ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0);
            break;
        }
        default: c.integer = 0; break;
    }
}

// A field's column as the field codec reads it: an alpha or memo field as
// its text (whatever the storage class; '' and NULL both blank), every
// other field as its number, a text or blob in it reading blank.
void KeptRows::putField(Cell& c, const Stmt& q, int col, char code) {
    sqlite3_value* v = sqlite3_column_value(q.raw(), col);
    c.size = 0;
    c.integer = 0;
    if (code == 'A' || code == 'M') {
        // Asking for the text converts a number, so an integer 12 stored in an alpha field is kept
        // as "12". An empty result becomes a NULL cell, which field() gives back as a blank.
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const std::size_t n = p ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0;
        if (n == 0)
            c.type = SQLITE_NULL;
        else
            putBytes(c, SQLITE_TEXT, p, n);
        return;
    }
    // A text or blob in such a field keeps its type, but its bytes are not copied: the cell stays
    // at size 0 and integer 0.
    const int type = sqlite3_value_type(v);
    c.type = static_cast<std::uint8_t>(type);
    if (type == SQLITE_INTEGER)
        c.integer = sqlite3_value_int64(v);
    else if (type == SQLITE_FLOAT)
        c.real = sqlite3_value_double(v);
}

// The statement must give its columns in the order that select() or clear() laid out, for
// codes_[j] is applied to column keyColumns_ + j. With two order columns, the third field held is
// column 4.
void KeptRows::add(const Stmt& q) {
    Cell* c = startRow();
    for (int k = 0; k < keyColumns_; ++k) putStored(c[k], q, k);
    for (std::size_t j = 0; j < codes_.size(); ++j) {
        const int col = keyColumns_ + static_cast<int>(j);
        putField(c[col], q, col, codes_[j]);
    }
}

void KeptRows::add(const OrderKey& key, const Stmt& q, int col) {
    // The empty record lays down the key and blank field cells; the loop then overwrites the
    // fields. They are placed by structure number, so the rows must hold all the fields in that
    // order.
    add(key, Record());
    // Taken after the call above, which may have moved the cells and has already counted the row.
    Cell* c = cells_.data() + (rows_ - 1) * width_;
    for (std::size_t f = 0; f < s_->fields.size(); ++f)
        putField(c[keyColumns_ + static_cast<long>(f)], q, col + static_cast<int>(f), s_->fields[f].type.code);
}

void KeptRows::add(const OrderKey& key, const Record& r) {
    static const StoredValue none;
    Cell* c = startRow();
    for (int k = 0; k < keyColumns_; ++k) {
        Cell& cell = c[k];
        // A key shorter than the order columns is filled out with default values, so no cell is
        // left unset.
        const StoredValue& v = k < static_cast<int>(key.size()) ? key[k] : none;
        cell.type = static_cast<std::uint8_t>(v.type);
        cell.size = 0;
        cell.integer = 0;
        if (v.type == SQLITE_INTEGER) cell.integer = v.integer;
        if (v.type == SQLITE_FLOAT) cell.real = v.real;
        if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) putBytes(cell, v.type, v.bytes.data(), v.bytes.size());
    }
    for (std::size_t f = 0; f < s_->fields.size(); ++f) {
        Cell& cell = c[keyColumns_ + static_cast<long>(f)];
        cell.type = SQLITE_NULL;
        cell.size = 0;
        cell.integer = 0;
        // A record with fewer fields than the structure leaves the remaining cells NULL.
        if (f >= r.size()) continue;
        const FieldType& t = s_->fields[f].type;
        if (t.code == 'A' || t.code == 'M') {
            if (r[f].isString() && !r[f].asString().empty())
                putBytes(cell, SQLITE_TEXT, r[f].asString().data(), r[f].asString().size());
            continue;
        }
        const StoredValue v = tablefile::storedValue(t, r[f], false);
        // Only numbers are kept here; any other storage class becomes NULL, so no cell claims
        // bytes that were not put in bytes_.
        cell.type = static_cast<std::uint8_t>(v.type == SQLITE_INTEGER || v.type == SQLITE_FLOAT ? v.type : SQLITE_NULL);
        if (v.type == SQLITE_INTEGER) cell.integer = v.integer;
        if (v.type == SQLITE_FLOAT) cell.real = v.real;
    }
}

StoredValue KeptRows::storedOf(const Cell& c) const {
    StoredValue v;
    v.type = c.type;
    if (c.type == SQLITE_INTEGER) v.integer = c.integer;
    if (c.type == SQLITE_FLOAT) v.real = c.real;
    if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) v.bytes = std::string(bytesOf(c));
    return v;
}

// Types are compared before values because the type says which member of the cell is in force. An
// integer 1 and a real 1.0 therefore count as different keys. A row number out of range or a key
// of another length is no match.
bool KeptRows::keyIs(long i, const OrderKey& k) const {
    if (i < 0 || i >= rows_ || static_cast<int>(k.size()) != keyColumns_) return false;
    const Cell* c = row(i);
    for (int j = 0; j < keyColumns_; ++j) {
        const StoredValue& v = k[j];
        if (v.type != c[j].type) return false;
        switch (v.type) {
            case SQLITE_INTEGER:
                if (v.integer != c[j].integer) return false;
                break;
            case SQLITE_FLOAT:
                if (!(v.real == c[j].real)) return false;
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                if (bytesOf(c[j]) != std::string_view(v.bytes)) return false;
                break;
            default: break;
        }
    }
    return true;
}

// Each member is set, also those the type does not use, so nothing of the key held in `out` before
// remains. The row number is not checked: it must be from 0 to size() - 1.
void KeptRows::keyInto(long i, OrderKey& out) const {
    const Cell* c = row(i);
    out.resize(static_cast<std::size_t>(keyColumns_));
    for (int j = 0; j < keyColumns_; ++j) {
        StoredValue& v = out[j];
        v.type = c[j].type;
        v.integer = c[j].type == SQLITE_INTEGER ? c[j].integer : 0;
        v.real = c[j].type == SQLITE_FLOAT ? c[j].real : 0;
        if (c[j].type == SQLITE_TEXT || c[j].type == SQLITE_BLOB)
            v.bytes.assign(bytesOf(c[j]));
        else
            v.bytes.clear();
    }
}

OrderKey KeptRows::key(long i) const {
    OrderKey k;
    keyInto(i, k);
    return k;
}

Value KeptRows::field(long i, int field) const {
    const int slot = slot_[static_cast<std::size_t>(field)];
    if (slot < 0) return Value();
    // Noted through a mutable member, so that a const read can still tell fieldsRead() which
    // fields were wanted.
    read_[static_cast<std::size_t>(field)] = 1;
    const Cell& c = row(i)[keyColumns_ + slot];
    const FieldType& t = s_->fields[static_cast<std::size_t>(field)].type;
    if (t.code == 'A' || t.code == 'M') {
        if (c.type != SQLITE_TEXT) return Value();
        return Value(std::string(bytesOf(c)));
    }
    // The member not in force is passed as 0, because integer, real and offset lie over one
    // another in the cell.
    return tablefile::numericValue(t, c.type, c.type == SQLITE_INTEGER ? c.integer : 0,
                                   c.type == SQLITE_FLOAT ? c.real : 0);
}

// Goes through field(), so it marks each held field as read and gives blanks for those not held.
Record KeptRows::record(long i) const {
    Record r;
    r.reserve(s_->fields.size());
    for (std::size_t f = 0; f < s_->fields.size(); ++f) r.push_back(field(i, static_cast<int>(f)));
    return r;
}

}  // namespace host::data
