// A server table's handle: the cursor on the server that gives the records
// in the host's order, a window of rows, positions and searches (the writes
// are in server_table_write.cpp).
#include "host/data/server/server_table.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/data/connection.h"
#include "host/data/pattern.h"
#include "host/data/server/server_path.h"

namespace host::data::server {

namespace {

// Rows read at once around a wanted record, and rows per step of a search through the whole table.
constexpr long kWindow = 64;
constexpr long kSeekBatch = 256;

// Counts across all handles of the program, since handles on the same server share one connection
// and their cursor names must differ there.
std::atomic<unsigned long> cursorNumbers{0};

}  // namespace

// Resolves path, table name, link, relation and shape in turn, then declares the cursor, so a
// table that can't be read fails here and not at its first use.
Result<std::unique_ptr<ServerTable>> ServerTable::open(const std::filesystem::path& file) {
    auto sp = parseServerPath(file);
    if (!sp) return fail(file.string() + " does not name a table on a server");
    auto name = tableNameOf(sp->name);
    if (!name) return fail("a server holds tables only: " + sp->name + " names none", FailureKind::NotFound);
    auto link = Link::of(sp->uri);
    HOST_TRY(link);
    auto rel = findRelation(**link, *name);
    HOST_TRY(rel);
    if (!*rel) return fail("the server has no table " + *name, FailureKind::NotFound);
    auto shape = shapeOf(**link, **rel);
    HOST_TRY(shape);
    // Built from the name the server holds, not the one asked for: if "ORDERS.DB" finds the table
    // orders, the path ends in "orders.db", and handles opened under either spelling look up the
    // same stamp counter.
    std::filesystem::path path = serverPath(sp->uri, (*rel)->name + ".db");
    auto t = std::unique_ptr<ServerTable>(new ServerTable(**link, **rel, std::move(*shape), std::move(path)));
    HOST_TRY(t->sync());
    return t;
}

ServerTable::ServerTable(Link& link, Relation rel, Shape shape, std::filesystem::path path)
    : link_(&link), rel_(std::move(rel)), shape_(std::move(shape)), path_(std::move(path)),
      stamp_(stampCounterFor(path_)) {
    table_ = qualified(*link_, rel_);
    cursor_ = "zorbel_rows_" + std::to_string(++cursorNumbers);
    for (const Column& c : shape_.columns) structure_.fields.push_back({c.name, c.type});
    // shape_.key holds column indexes; the structure wants names, in the same order.
    for (int k : shape_.key) structure_.key.push_back(shape_.columns[static_cast<std::size_t>(k)].name);
    if (rel_.isView)
        readOnly_ = "the view " + rel_.name + " on the server is only read";
    else if (shape_.key.empty())
        readOnly_ = "the table " + rel_.name + " on the server has no primary key, so it is only read";
}

ServerTable::~ServerTable() {
    // The cursor goes with its connection; a lost one is not opened again for it.
    if (declared_ && generation_ == link_->generation() && link_->isOpen())
        link_->runScript("CLOSE " + cursor_).discard();
}

// A reason that covers the whole table goes before the column's own. A field number out of range
// asks about the table alone.
std::optional<std::string> ServerTable::readOnlyReason(int field) const {
    if (readOnly_) return readOnly_;
    if (field < 0 || field >= static_cast<int>(shape_.columns.size())) return std::nullopt;
    return shape_.columns[static_cast<std::size_t>(field)].readOnly;
}

// ---- the cursor on the server

std::string ServerTable::orderBy() const {
    // A table without a key is read in the order of its rows' physical place; a view is left in
    // whatever order it gives.
    if (shape_.key.empty()) return rel_.isView ? "" : " ORDER BY ctid";
    std::string out;
    for (int k : shape_.key) {
        const Column& c = shape_.columns[static_cast<std::size_t>(k)];
        const std::string col = link_->ident(c.name);
        out += out.empty() ? " ORDER BY " : ", ";
        // Text sorts by foldedSql's form first and then by its bytes, so keys that differ only in
        // case still have a fixed order. positionOf compares in the same terms; if the two
        // differed, it would compute wrong record numbers.
        out += c.isText() ? foldedSql(col) + ", " + col + "::text COLLATE \"C\"" : col;
    }
    return out;
}

// Pairs each filter value with the key column at the same place; setFilter has made sure there are
// not more values than columns. Values are quoted as literals because DECLARE goes through
// runScript, which binds no parameters.
std::string ServerTable::whereFilter() const {
    std::string out;
    for (std::size_t i = 0; i < filter_.size(); ++i) {
        const Column& c = shape_.columns[static_cast<std::size_t>(shape_.key[i])];
        Param p = paramOf(c, filter_[i], true);
        out += (out.empty() ? " WHERE " : " AND ") + link_->ident(c.name) +
               (p ? " = " + link_->literal(*p) : std::string(" IS NULL"));
    }
    return out;
}

// For a key of two columns and firstParam 1 this gives "a" = $1 AND "b" = $2; a higher firstParam
// leaves room for other parameters before the key.
std::string ServerTable::keyTest(int firstParam) const {
    std::string out;
    for (std::size_t i = 0; i < shape_.key.size(); ++i) {
        const Column& c = shape_.columns[static_cast<std::size_t>(shape_.key[i])];
        out += (i ? " AND " : "") + link_->ident(c.name) + " = $" + std::to_string(firstParam + static_cast<int>(i));
    }
    return out;
}

// A changed shape is noted in broken_ while the call itself succeeds, so the caller has to look at
// broken_ too. A failure here means only that the catalog could not be read.
Result<> ServerTable::checkShape() const {
    auto now = shapeOf(*link_, rel_);
    HOST_TRY(now);
    bool same = now->key == shape_.key && now->columns.size() == shape_.columns.size();
    for (std::size_t i = 0; same && i < shape_.columns.size(); ++i)
        same = now->columns[i].name == shape_.columns[i].name && now->columns[i].sqlType == shape_.columns[i].sqlType;
    if (!same)
        broken_ = "the columns of the table " + rel_.name + " were changed on the server since it was opened: open it again";
    return {};
}

// Makes the cursor anew, counts its rows and drops the window. The state it sets is what sync
// compares and what the reading methods rely on.
Result<> ServerTable::declare() const {
    // A cursor declared before means time has passed since the shape was read, and the column list
    // below is built from that shape.
    if (declared_) {
        link_->runScript("CLOSE " + cursor_).discard();
        declared_ = false;
        HOST_TRY(checkShape());
        if (broken_) return fail(*broken_);
    }
    // Column 0 is the row version, so table column c is result column c + 1. A view gives an empty
    // text there, which keeps the numbering the same.
    std::string cols = rel_.isView ? "''" : "xmin::text";
    for (const Column& c : shape_.columns) cols += ", " + link_->ident(c.name);
    // Read before the query runs: a change made meanwhile leaves seenStamp_ behind the counter,
    // and the next sync declares again instead of missing it.
    const unsigned long stamp = stamp_->load();
    generation_ = link_->generation();
    // SCROLL allows moving backwards, and WITH HOLD keeps the cursor after the transaction that
    // declared it ends.
    HOST_TRY(link_->runScript("DECLARE " + cursor_ + " SCROLL CURSOR WITH HOLD FOR SELECT " + cols + " FROM " +
                              table_ + whereFilter() + orderBy()));
    declared_ = true;
    // Running to the end gives the number of records without sending them: the tag "MOVE 120"
    // makes count_ 120.
    auto moved = link_->runScript("MOVE FORWARD ALL IN " + cursor_);
    HOST_TRY(moved);
    count_ = moved->affected();
    seenStamp_ = stamp;
    window_.clear();
    // Position 10 in a table shrunk to 7 records becomes 7; 0 stands for an empty table, and
    // becomes 1 once there are records.
    pos_ = count_ == 0 ? 0 : std::clamp(pos_, 1L, count_);
    return {};
}

// Called before records are read. While the cursor is current it compares only local numbers and
// sends nothing to the server.
Result<> ServerTable::sync() const {
    if (broken_) return fail(*broken_);
    // A new connection has no cursor of the old one.
    if (declared_ && generation_ != link_->generation()) declared_ = false;
    if (declared_ && seenStamp_ == stamp_->load()) return {};
    return declare();
}

ServerTable::Row ServerTable::rowOf(const Rows& rows, int i) const {
    Row row;
    row.xmin = rows.text(i, 0);
    for (std::size_t c = 0; c < shape_.columns.size(); ++c) {
        const int col = static_cast<int>(c) + 1;
        row.values.push_back(readValue(shape_.columns[c], rows.isNull(i, col) ? std::nullopt
                                                                                : std::optional(rows.text(i, col))));
    }
    // The key is kept as the server's own text, not as a host value, so that it can be bound again
    // unchanged.
    for (int k : shape_.key) row.key.push_back(rows.text(i, k + 1));
    return row;
}

// Reads up to count rows from the 1-based record `from`, fewer at the end. For from 49 and count
// 64 the cursor is put on 48 and FETCH gives 49 to 112.
Result<std::vector<ServerTable::Row>> ServerTable::fetch(long from, long count) const {
    auto rows = link_->runScript("MOVE ABSOLUTE " + std::to_string(from - 1) + " IN " + cursor_ + "; FETCH FORWARD " +
                                 std::to_string(count) + " FROM " + cursor_);
    // runScript sends a read again on a new connection, where this cursor does not exist; the
    // moved generation tells that failure from others.
    if (!rows && generation_ != link_->generation()) {
        // Opened anew meanwhile: the rows are read again from a new cursor.
        HOST_TRY(sync());
        rows = link_->runScript("MOVE ABSOLUTE " + std::to_string(from - 1) + " IN " + cursor_ + "; FETCH FORWARD " +
                                std::to_string(count) + " FROM " + cursor_);
    }
    HOST_TRY(rows);
    std::vector<Row> out;
    out.reserve(static_cast<std::size_t>(rows->count()));
    for (int i = 0; i < rows->count(); ++i) out.push_back(rowOf(*rows, i));
    return out;
}

// The pointer leads into window_ and holds only until the window is refilled or cleared, so
// callers copy what they need.
Result<const ServerTable::Row*> ServerTable::rowAt(long pos) const {
    HOST_TRY(sync());
    if (pos < 1 || pos > count_) return fail("there is no record " + std::to_string(pos));
    const long inWindow = pos - windowStart_;
    if (window_.empty() || inWindow < 0 || inWindow >= static_cast<long>(window_.size())) {
        // Starts a quarter of the window early, so short steps back need no new fetch: record 100
        // loads 84 to 147.
        const long start = std::max(1L, pos - kWindow / 4);
        auto rows = fetch(start, kWindow);
        HOST_TRY(rows);
        window_ = std::move(*rows);
        windowStart_ = start;
        if (pos - windowStart_ >= static_cast<long>(window_.size())) return fail("there is no record " + std::to_string(pos));
    }
    return &window_[static_cast<std::size_t>(pos - windowStart_)];
}

// ---- order and position

Result<> ServerTable::setFilter(const std::vector<Value>& leadingKeyValues) {
    // Fewer values than key columns are allowed and select by the leading ones; an empty list
    // removes the filter.
    if (leadingKeyValues.size() > shape_.key.size())
        return fail("the table " + rel_.name + " has " + std::to_string(shape_.key.size()) + " key fields");
    filter_ = leadingKeyValues;
    // The cursor was made with the old filter, so it is closed and sync declares a new one.
    if (declared_) {
        link_->runScript("CLOSE " + cursor_).discard();
        declared_ = false;
    }
    pos_ = 1;
    return sync();
}

// While the server can't be read, the count and position last known stand.
long ServerTable::nRecords() const {
    sync().discard();
    return count_;
}
long ServerTable::recNo() const {
    sync().discard();
    return pos_;
}

bool ServerTable::home() { return moveToRecNo(1); }
// In an empty table this asks for record 0, which moveToRecNo refuses.
bool ServerTable::end() { return moveToRecNo(nRecords()); }
bool ServerTable::next() { return moveToRecNo(recNo() + 1); }
bool ServerTable::prior() { return recNo() > 1 && moveToRecNo(recNo() - 1); }

// On false the requested position is not taken.
bool ServerTable::moveToRecNo(long n) {
    if (!sync() || n < 1 || n > count_) return false;
    pos_ = n;
    return true;
}

// Goes to the record another handle stands on, which must be of the same relation on the same
// link. The two may have different filters, so the key is looked up and not the number.
bool ServerTable::moveTo(const TableAccess& other) {
    auto* same = dynamic_cast<const ServerTable*>(&other);
    if (!same || same->rel_.oid != rel_.oid || same->link_ != link_) return false;
    auto row = same->rowAt(same->recNo());
    if (!row || !sync()) return false;
    // Without a key there is nothing to look up, so the record number itself is used.
    if (shape_.key.empty()) return moveToRecNo(same->recNo());
    auto at = positionOf((*row)->key);
    return at && *at > 0 && moveToRecNo(*at);
}

// A record's number is the count of rows sorting before its key, plus one: 41 rows before it give
// 42. The result is 0 when the key is not among the filtered rows.
Result<long> ServerTable::positionOf(const std::vector<Param>& key) const {
    std::string rowSide, paramSide;
    std::vector<Param> params;
    for (std::size_t i = 0; i < shape_.key.size(); ++i) {
        const Column& c = shape_.columns[static_cast<std::size_t>(shape_.key[i])];
        const std::string col = link_->ident(c.name);
        const std::string p = "$" + std::to_string(i + 1);
        const std::string sep = i ? ", " : "";
        if (c.isText()) {
            rowSide += sep + foldedSql(col) + ", " + col + "::text COLLATE \"C\"";
            paramSide += sep + foldedSql(p) + ", " + p + "::text COLLATE \"C\"";
        } else {
            rowSide += sep + col;
            // The cast makes the server compare in the column's own type, so that for an integer
            // key 9 sorts before 10.
            paramSide += sep + p + "::" + c.sqlType;
        }
        params.push_back(key[i]);
    }
    // The filter applies to both subqueries, since record numbers count only the rows the cursor
    // shows.
    std::string filter = whereFilter();
    const std::string where = filter.empty() ? " WHERE " : filter + " AND ";
    auto rows = link_->run("SELECT (SELECT count(*) FROM " + table_ + where + "ROW(" + rowSide + ") < ROW(" + paramSide +
                               ")), EXISTS (SELECT 1 FROM " + table_ + where + keyTest(1) + ")",
                           params);
    HOST_TRY(rows);
    if (rows->count() != 1 || rows->text(0, 1) != "t") return 0L;
    return std::atol(rows->text(0, 0).c_str()) + 1;
}

// ---- reading

Result<std::optional<Record>> ServerTable::readRecord() const {
    HOST_TRY(sync());
    if (pos_ == 0) return std::optional<Record>();
    auto row = rowAt(pos_);
    HOST_TRY(row);
    // Remembers which version the caller was given; versionToCheck prefers it to a newer one the
    // window may hold by then.
    served_ = Served{(*row)->key, (*row)->xmin};
    return std::optional<Record>((*row)->values);
}

// Gives an empty Value for an empty table, a bad field number or a failed read, and unlike
// readRecord does not note the version as served.
Value ServerTable::fieldValue(int field) const {
    if (!sync() || pos_ == 0) return Value();
    auto row = rowAt(pos_);
    if (!row || field < 0 || field >= static_cast<int>((*row)->values.size())) return Value();
    return (*row)->values[static_cast<std::size_t>(field)];
}

// An accepted version goes first, then the one served for this same key, then the row's own. If
// xmin 700 was served and the row now carries 705, the result is 700.
std::string ServerTable::versionToCheck(const Row& row) const {
    if (acceptedXmin_) return *acceptedXmin_;
    if (served_ && served_->key == row.key) return served_->xmin;
    return row.xmin;
}

Result<std::vector<Record>> ServerTable::records(long fromRecNo, long count) const {
    HOST_TRY(sync());
    std::vector<Record> out;
    fromRecNo = std::max(1L, fromRecNo);
    // Cuts the range at the last record: from 90 with 50 wanted out of 100 leaves 11.
    count = std::min(count, count_ - fromRecNo + 1);
    if (count <= 0) return out;
    const long inWindow = fromRecNo - windowStart_;
    if (!window_.empty() && inWindow >= 0 && inWindow + count <= static_cast<long>(window_.size())) {
        for (long i = 0; i < count; ++i) out.push_back(window_[static_cast<std::size_t>(inWindow + i)].values);
        return out;
    }
    auto rows = fetch(fromRecNo, count);
    HOST_TRY(rows);
    for (const Row& r : *rows) out.push_back(r.values);
    // A block of up to 256 rows becomes the new window, as its neighbours are likely to be read
    // next; a larger one is not kept in memory.
    if (count <= 4 * kWindow) {
        window_ = std::move(*rows);
        windowStart_ = fromRecNo;
    }
    return out;
}

// Tests records from the first on, whatever the current position, and goes to the first match;
// with none the position stays. Batches are not put in the window. A hit at index 3 of the batch
// from 257 is record 260.
Result<bool> ServerTable::seek(const std::function<bool(const Record&)>& match) {
    HOST_TRY(sync());
    for (long from = 1; from <= count_; from += kSeekBatch) {
        auto rows = fetch(from, kSeekBatch);
        HOST_TRY(rows);
        for (std::size_t k = 0; k < rows->size(); ++k)
            if (match((*rows)[k].values)) return moveToRecNo(from + static_cast<long>(k));
    }
    return false;
}

// An unknown field or a value that can't be converted to the field's type is reported as not
// found, not as a failure.
Result<bool> ServerTable::locate(const std::string& field, const Value& v) {
    auto idx = structure_.fieldIndex(field);
    if (!idx) return false;
    auto want = coerceTo(structure_.fields[static_cast<std::size_t>(*idx)], v);
    if (!want) return false;
    return seek([&](const Record& r) { return r[static_cast<std::size_t>(*idx)] == *want; });
}

Result<bool> ServerTable::locatePattern(const std::string& field, const std::string& pattern) {
    auto idx = structure_.fieldIndex(field);
    if (!idx) return false;
    return seek([&](const Record& r) {
        const Value& v = r[static_cast<std::size_t>(*idx)];
        // Values that are not strings are matched by their plain text.
        return matchesPattern(v.isString() ? v.asString() : plainText(v), pattern, true);
    });
}

// The new handle has a cursor of its own. The filter has to come before the move, because
// setFilter goes back to record 1.
Result<std::unique_ptr<TableAccess>> ServerTable::reopen() const {
    auto t = open(path_);
    HOST_TRY(t);
    if (!filter_.empty()) HOST_TRY((*t)->setFilter(filter_));
    (*t)->moveToRecNo(recNo());
    return std::unique_ptr<TableAccess>(std::move(*t));
}

}  // namespace host::data::server
