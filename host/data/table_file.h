// The layout of a table file. A table is an SQLite database marked with the
// host's application id, holding
//   zorbel_fields(pos, name, type, key_pos)  the structure: fields in order,
//                                            type codes, key positions
//   records(c0, c1, ..., c0_key, ...)        one column per field, by position,
//                                            then a sort key per alpha key field
// A keyed table stores its records WITHOUT ROWID with the key as the primary
// key, so the records sit in key order. An unkeyed table keeps them in entry
// order by a column `seq` (numbers with gaps, so that a record can go
// between two others) and identifies them by rowid. An alpha key field
// stores its blank as '' (a key column can't hold NULL), every other blank
// is NULL. Column names are generated here, never taken from field names.
//
// Layout 2 (user_version 2, every table made now): text columns compare byte
// for byte, and each alpha key field c<i> has a sort key c<i>_key beside it
// holding its text with letter case folded; the primary key is (c<i>_key,
// c<i>) for it, so that the host's order (folded text, then exact text) and
// its uniqueness (the exact text) come from plain byte comparisons, and any
// SQLite program reads the file (`sqlite3 fselect.db "select * from
// records"`). Layout 1 (user_version 1 or 0, tables made before): alpha
// columns use the host collation, which a reader must register. Such tables
// are opened and written in their own layout, never converted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/data/connection.h"
#include "host/data/field_codec.h"
#include "host/data/stored_value.h"
#include "host/data/structure.h"
#include "host/data/table.h"

namespace host::data::tablefile {

inline constexpr std::int32_t kApplicationId = 0x5A6F7262;  // "Zorb"
inline constexpr int kFormatVersion = 2;
inline constexpr std::int64_t kSeqGap = std::int64_t(1) << 20;

std::string column(int field);         // "c0", "c1", ...
std::string sortKeyColumn(int field);  // "c0_key", ...

// Names, widths and key of a structure as a table can hold them.
Result<> checkStructure(const Structure& s);

// Opens a table file and reads its structure. A missing file, or one that is
// not a table, fails with the reason; nothing is written either way.
Result<std::unique_ptr<Connection>> openTable(const std::filesystem::path& file, Structure* structure);

// Makes a new table file with this structure and no records, atomically: it
// is written under a temporary name in the same folder (`file` +
// ".creating") and renamed into place, so that a kill leaves no table or a
// whole one, never a file without its structure. An unfinished creation at
// `file` (see isUnfinishedTable) is replaced, with the side files it left;
// any other file there makes it fail. Gives the open table.
Result<std::unique_ptr<Connection>> createTable(const std::filesystem::path& file, const Structure& s);

// A table file of 0 bytes: a creation that was cut short before its
// structure was written (by a kill, in a version that made the file first).
// It holds nothing, so a creation or a listing may replace it.
bool isUnfinishedTable(const std::filesystem::path& file);

// Replaces the structure and the records of an open database by this
// structure with no records. Call inside a transaction.
Result<> writeSchema(Connection& c, const Structure& s);

// Moves the records into a store keyed on `key` (field indices, leading
// first; empty for an unkeyed store in the current order). Call inside a
// transaction; `s` is the structure before the change.
Result<> rebuildForKey(Connection& c, const Structure& s, const std::vector<int>& key);

// SQL pieces for one structure in one layout.
struct Layout {
    explicit Layout(const Structure& s, int fileFormat = kFormatVersion);
    int format = kFormatVersion;
    bool keyed = false;
    std::vector<int> keyFields;  // field index of each key field
    std::vector<bool> sortKeyed; // per key field: it has a sort key column
    std::string columns;         // "c0, c1, ..." (the fields, as readRecord reads them)
    std::string writeColumns;    // the fields, then the sort keys: "c0, c1, c0_key"
    std::string order;           // "c2, c0_key, c0" or "seq, rowid"
    std::string orderDesc;       // the same, descending
    std::string orderTuple;      // "(c2, c0_key, c0)" or "(seq, rowid)"
    std::string orderParams;     // "(?, ?, ?)"
    std::string identity;        // "c2 = ? AND c0_key = ? AND c0 = ?" or "rowid = ?"
    int orderCount = 0;
    std::vector<bool> hostText;  // per order column: its text compares by the host collation

    // The test that key field i equals a value ("c0_key = ? AND c0 = ?" or
    // "c2 = ?"), and the binding of the value for it; gives the next index.
    std::string keyTest(std::size_t i) const;
    int bindKeyValue(Stmt& q, int i, std::size_t keyField, const Structure& s, const Value& v) const;
    // Binds the sort keys of a record (after its fields, for writeColumns).
    int bindSortKeys(Stmt& q, int i, const Record& r) const;
};

// The stored order key of a record of a keyed table: what its key columns
// hold (Layout::order lists them), as bindValue binds them.
OrderKey orderKeyOf(const Structure& s, const Layout& l, const Record& r);

// The order key of a row, from its order columns (as Layout::order lists
// them) at `col` on, as stored.
OrderKey readOrderKey(const Stmt& q, int col, const Layout& l);
// Binds a key for Layout::identity; gives the next parameter index.
int bindIdentity(Stmt& q, int i, const OrderKey& k, const Layout& l);

// The failure of a write statement (as its step gave it), worded for the
// user (a key violation of the key of `rec` has the kind KeyViolation).
Failure writeFailure(const Failure& step, const Structure& s, const Record* rec);

// Many rows written with few statements: `batch()` rows to a statement (64,
// fewer where so many parameters would pass what SQLite takes in one), the
// last ones one by one. `head` is "INSERT INTO records(c0, seq) VALUES ",
// `row` one row's values, "(?, ?)"; both statements are prepared once.
class RowInserts {
public:
    RowInserts(Connection& c, const std::string& head, const std::string& row);
    // Whether both statements prepared, with SQLite's reason when not.
    Result<> prepared() const { return prepared_; }
    std::size_t batch() const { return batch_; }
    // The statement for the next rows when `left` are still to be written;
    // *rows: how many it takes.
    Stmt& next(std::size_t left, std::size_t* rows);

private:
    std::size_t batch_ = 1;
    Stmt whole_, one_;
    Result<> prepared_;
};

// The entry number for a record added at the end of an unkeyed table.
Result<std::int64_t> seqAtEnd(Connection& c);
// Renumbers an unkeyed table's entries with full gaps, keeping their order.
Result<> renumber(Connection& c);

}  // namespace host::data::tablefile
