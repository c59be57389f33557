// The rows a cursor read in one run, kept as SQLite gave their columns:
// each row's order key and fields are compact cells (numbers in place,
// texts and blobs in one byte buffer shared by all the rows), turned into
// host values only when a field is read and into an order key only when
// the cursor lands on the row. Filling it costs no allocation per row or
// field once its storage has grown, and a view's page converts only the
// rows it shows, however many were read ahead. The rows may hold only some
// of the fields (a scan's read ahead takes those it read before); it notes
// which fields were read from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/data/stored_value.h"
#include "host/data/structure.h"
#include "host/data/table.h"

namespace host::data {

class Stmt;

class KeptRows {
public:
    // Empties the rows, keeping their storage, for rows of `keyColumns`
    // order columns followed by the fields of `s` (which must outlive them).
    void reset(const Structure& s, int keyColumns);
    // Empties the rows, keeping their storage, for rows of every field.
    void clear();
    // Empties the rows for rows of these fields only (in this order, as the
    // statement gives them after the order columns).
    void select(const std::vector<int>& fields);
    bool has(int field) const { return slot_[static_cast<std::size_t>(field)] >= 0; }
    bool complete() const { return static_cast<std::size_t>(width_ - keyColumns_) == s_->fields.size(); }
    // The fields read from the rows since they were filled, in structure order.
    std::vector<int> fieldsRead() const;

    long size() const { return rows_; }
    bool empty() const { return rows_ == 0; }

    // Adds the statement's current row: its order columns from column 0 on,
    // then the fields the rows hold.
    void add(const Stmt& q);
    // Adds a row of this key whose fields (all of them) the statement gives
    // from column `col` on.
    void add(const OrderKey& key, const Stmt& q, int col);
    // Adds a row of this key and these values (a record read before).
    void add(const OrderKey& key, const Record& r);

    // Whether row i has this key, as stored.
    bool keyIs(long i, const OrderKey& k) const;
    // The key of row i into `out`, reusing its storage.
    void keyInto(long i, OrderKey& out) const;
    OrderKey key(long i) const;

    // Field `field` of row i as the host reads it from its column (see
    // field_codec.h), blank when the rows do not hold it; the whole record.
    Value field(long i, int field) const;
    Record record(long i) const;

private:
    // A column as stored: an integer or real in place, a text or blob as a
    // run of `bytes_`.
    struct Cell {
        union {
            std::int64_t integer;
            double real;
            std::uint64_t offset;
        };
        std::uint32_t size;
        std::uint8_t type;
    };
    const Cell* row(long i) const { return cells_.data() + i * width_; }
    Cell* startRow();
    void putStored(Cell& c, const Stmt& q, int col);
    void putField(Cell& c, const Stmt& q, int col, char code);
    void putBytes(Cell& c, int type, const char* p, std::size_t n);
    std::string_view bytesOf(const Cell& c) const { return std::string_view(bytes_.data() + c.offset, c.size); }
    StoredValue storedOf(const Cell& c) const;

    const Structure* s_ = nullptr;
    int keyColumns_ = 0;
    long width_ = 0;  // cells a row: the order columns, then the fields held
    long rows_ = 0;
    std::vector<int> selected_;  // the fields held, in their cells' order
    std::vector<char> codes_;    // their type codes
    std::vector<int> slot_;      // per field: its cell after the order columns, or -1
    mutable std::vector<char> read_;  // per field: read since the rows were filled
    std::vector<Cell> cells_;
    std::string bytes_;
};

}  // namespace host::data
