// The inside of a Cursor, shared by the files that implement it: moves and
// positions (cursor.cpp), writes (cursor_write.cpp), searches
// (cursor_locate.cpp). See cursor.h for the design.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/data/connection.h"
#include "host/data/cursor.h"
#include "host/data/cursor_rows.h"
#include "host/data/positions.h"
#include "host/data/kept_tables.h"
#include "host/data/table_file.h"

namespace host::data {

struct Cursor::Impl {
    // The connection, shared with the cursors copied from this one; when the
    // last of them goes it is kept for the next cursor on the file (a file
    // list's type-ahead opens one per keystroke), unless the table was
    // rebuilt since and the structure read at open is stale.
    struct Handle {
        Handle(std::unique_ptr<Connection> conn, Structure st, std::filesystem::path p)
            : c(std::move(conn)), s(std::move(st)), path(std::move(p)), layout(s, c->tableFormat()) {}
        ~Handle() { tablefile::keepTable(std::move(c), s, schemaAtOpen); }
        std::unique_ptr<Connection> c;
        Structure s;
        std::filesystem::path path;
        tablefile::Layout layout;
        std::optional<std::int64_t> schemaAtOpen;  // the schema version the structure was read at
    };
    std::shared_ptr<Handle> handle;
    Connection* conn;
    // The table's structure, file and layout: the handle's, shared by the copies.
    const Structure& s;
    const std::filesystem::path& path;
    const tablefile::Layout& layout;
    std::vector<Value> filter;
    OrderKey filterKey;  // the leading order columns the filter fixes, as stored
    std::string view;  // names the file and the filter for the shared positions

    bool has = false;
    OrderKey cur;               // the current record's order key, as stored
    std::optional<long> recNo;  // its number, when known for the stamp `seen`
    std::optional<long> count;
    // The rows last read in a run (a page for a view, the rows a move went
    // over), with their keys, from record number `first` on: the next page
    // and the record the cursor landed on are taken from there. They are
    // kept as SQLite gave them and converted field by field as they are read.
    // Rows read ahead by next() when the current record's number is not
    // known are kept unnumbered: they serve next() and record() by key only.
    struct Window {
        long first = 0;
        bool numbered = true;
        bool ahead = false;  // read ahead by next()
        KeptRows rows;
        long size() const { return rows.size(); }
        bool empty() const { return rows.empty(); }
        long last() const { return first + rows.size() - 1; }
        bool holds(long from, long count) const {
            return numbered && !rows.empty() && from >= first && from + count - 1 <= last();
        }
        // Empties it, keeping the storage of its rows.
        void clear() {
            first = 0;
            numbered = true;
            ahead = false;
            rows.clear();
        }
    };
    Window window;
    // The current record's place in the window, when it is known to be
    // there (-1: not known). Every read into the window and every move to
    // another record resets it.
    long at = -1;
    unsigned long seen = 0;
    bool renumbered = false;  // the write under way renumbered the entry order

    std::string where;     // " WHERE <filter>" or ""
    std::string whereAnd;  // " WHERE <filter> AND " or " WHERE "
    // The statements of the view, made once for its filter and shared by the
    // cursors copied from this one (a type-ahead copies the list's cursor on
    // every keystroke).
    struct Statements {
        std::string first, last, after, before, afterBy, beforeBy, nth, nthLast, count, find, record, pageFirst,
            pageFrom, pageAfter, walk, walkFrom, update, insert, remove, seqAfter;
        // The fields alone, in order, for a long read that keeps no keys.
        std::string fieldsFirst, fieldsFrom;
        // The pattern searches made so far, by field and whether they read a key range.
        mutable std::deque<std::pair<int, std::string>> patternSearches;  // (references stay)
        // The page reads of some fields only made so far, by their start and fields.
        mutable std::deque<std::pair<std::string, std::string>> fieldPages;
    };
    std::shared_ptr<const Statements> sql;

    Impl(std::unique_ptr<Connection> c, Structure st, std::filesystem::path p);
    Impl(const Impl& other);  // the same table, view and current record, sharing the connection

    void buildSql();
    int bindFilter(Stmt& q, int i) const;
    int bindIdentity(Stmt& q, int i, const OrderKey& k) const;

    // What a read finds: the key of a record (none when there is no such
    // record), or why the table could not be read, taken at the failing call.
    using KeyRead = Result<std::optional<OrderKey>>;

    // Runs a query that gives the order columns first; the key of its first row.
    template <class Bind>
    KeyRead keyOf(const std::string& sql, Bind bind) {
        auto statement = conn->prepare(sql);
        if (!statement) return readFailed(statement.failure());
        Stmt& q = *statement;
        bind(q);
        auto row = q.step();
        if (!row) return readFailed(row.failure());
        if (!*row) return std::optional<OrderKey>();
        return std::optional<OrderKey>(readStoredKey(q, 0, layout.orderCount));
    }

    KeyRead first();
    KeyRead last();
    // The record `by` + 1 places after (before) the one with key k.
    KeyRead after(const OrderKey& k, long by = 0);
    KeyRead before(const OrderKey& k, long by = 0);
    KeyRead find(const OrderKey& k);
    // The key of record n, read on from the nearest known position.
    KeyRead keyAt(long n);
    // The number of the record with key k, from the shared positions.
    Result<std::optional<long>> numberOf(const OrderKey& k);

    // Reads `count` rows in order into the window as records `first` on:
    // from the first row, from the row with key k, or from the one after it;
    // with every field, or only with `fields`. The window is left empty when
    // the read fails.
    enum class From { Start, Key, AfterKey };
    Result<> readWindow(From from, const OrderKey* k, long first, long count,
                        const std::vector<int>* fields = nullptr);
    const std::string& pageSql(From from, const std::vector<int>& fields) const;
    // Reads the rest of the window anew from the current record on, with
    // every field (one was asked for that the window does not hold).
    Result<> rereadWindow();
    // The current record's row in the window, or -1.
    long windowRow() const {
        if (at >= 0) return at < window.size() ? at : -1;
        if (!recNo || !window.holds(*recNo, 1)) return -1;
        const long i = *recNo - window.first;
        return window.rows.keyIs(i, cur) ? i : -1;
    }

    // A read's failure, worded for the user with the table's name.
    Failure readFailed(const Failure& why) const;
    Result<long> countAll();
    // The shared positions of the view when they are made and current, else null.
    PositionSamples* knownPositions() const;
    // The same, made by one walk of the view when they are not.
    Result<PositionSamples*> positions();
    void setCurrent(OrderKey k, std::optional<long> n = std::nullopt);
    void keepRecord(const Record& r);
    // Notes this handle's own write, which needs no looking up again: the
    // shared positions of the view follow it, given the key put in and the
    // one taken out (neither: the view's order stayed as it was).
    void wrote(const OrderKey* inserted = nullptr, const OrderKey* removed = nullptr);
    // Follows other handles' writes (see cursor.cpp). A failed read leaves
    // the cursor on no record and gives the reason.
    Result<> sync() {
        if (conn->stamp() == seen) return {};
        return resync();
    }
    Result<> resync();
    Result<> follow();

    // Whether a record of this key is one the filter shows.
    bool inView(const OrderKey& k) const;
    // Binds a record's fields, then its sort keys; gives the next index.
    int bindRecord(Stmt& q, const Record& r) const;
    Result<std::int64_t> seqForInsert();
    const std::string& locatePatternSql(int field, const std::string& pattern, bool* range) const;
};

}  // namespace host::data
