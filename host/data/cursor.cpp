#include "host/data/cursor.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/data/connection.h"
#include "host/data/pattern.h"
#include "host/data/table_file.h"

namespace host::data {

namespace fs = std::filesystem;
using tablefile::RecordKey;

// The cursor keeps the key of its current record, never a position: its
// recNo and the number of records are worked out when asked and kept until
// the table's change stamp moves. When the stamp moves, the current record is
// looked up again; if another handle deleted it, the cursor goes to the
// record now at its former position, or the last one.
struct Cursor::Impl {
    std::unique_ptr<Connection> conn;
    Structure s;
    fs::path path;
    tablefile::Layout layout;
    std::vector<Value> filter;

    bool has = false;
    RecordKey cur;
    std::optional<long> recNo;
    std::optional<long> count;
    unsigned long seen = 0;
    std::string error;  // of the last failed read

    std::string where;     // " WHERE <filter>" or ""
    std::string whereAnd;  // " WHERE <filter> AND " or " WHERE "
    std::string sqlFirst, sqlLast, sqlAfter, sqlBefore, sqlNth, sqlCount, sqlCountBefore, sqlFind, sqlRecord,
        sqlPage, sqlUpdate, sqlInsert, sqlDelete, sqlSeqAfter;

    Impl(std::unique_ptr<Connection> c, Structure st, fs::path p)
        : conn(std::move(c)), s(std::move(st)), path(std::move(p)), layout(s) {
        seen = conn->stamp();
        buildSql();
    }

    void buildSql() {
        const auto& L = layout;
        std::string f;
        for (std::size_t i = 0; i < filter.size(); ++i)
            f += (i ? " AND " : "") + tablefile::column(L.keyFields[i]) + " = ?";
        where = f.empty() ? "" : " WHERE " + f;
        whereAnd = f.empty() ? " WHERE " : " WHERE " + f + " AND ";
        const std::string from = " FROM records";
        sqlFirst = "SELECT " + L.order + from + where + " ORDER BY " + L.order + " LIMIT 1";
        sqlLast = "SELECT " + L.order + from + where + " ORDER BY " + L.orderDesc + " LIMIT 1";
        sqlAfter = "SELECT " + L.order + from + whereAnd + L.orderTuple + " > " + L.orderParams + " ORDER BY " +
                   L.order + " LIMIT 1";
        sqlBefore = "SELECT " + L.order + from + whereAnd + L.orderTuple + " < " + L.orderParams + " ORDER BY " +
                    L.orderDesc + " LIMIT 1";
        sqlNth = "SELECT " + L.order + from + where + " ORDER BY " + L.order + " LIMIT 1 OFFSET ?";
        sqlCount = "SELECT count(*)" + from + where;
        sqlCountBefore = "SELECT count(*)" + from + whereAnd + L.orderTuple + " < " + L.orderParams;
        sqlFind = "SELECT " + L.order + from + whereAnd + L.identity;
        sqlRecord = "SELECT " + L.columns + from + " WHERE " + L.identity;
        sqlPage = "SELECT " + L.columns + from + where + " ORDER BY " + L.order + " LIMIT ? OFFSET ?";
        std::string sets, params;
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            sets += (i ? ", " : "") + tablefile::column(static_cast<int>(i)) + " = ?";
            params += i ? ", ?" : "?";
        }
        sqlUpdate = "UPDATE records SET " + sets + " WHERE " + L.identity;
        sqlInsert = L.keyed ? "INSERT INTO records(" + L.columns + ") VALUES(" + params + ")"
                            : "INSERT INTO records(" + L.columns + ", seq) VALUES(" + params + ", ?)";
        sqlDelete = "DELETE FROM records WHERE " + L.identity;
        sqlSeqAfter = "SELECT seq FROM records WHERE (seq, rowid) > (?, ?) ORDER BY seq, rowid LIMIT 1";
    }

    int bindFilter(Stmt& q, int i) const {
        for (std::size_t j = 0; j < filter.size(); ++j)
            tablefile::bindValue(q, i++, s.fields[layout.keyFields[j]].type, filter[j], true);
        return i;
    }

    // Runs a query that gives order columns first; the key of its first row.
    template <class Bind>
    std::optional<RecordKey> keyOf(const std::string& sql, Bind bind) {
        Stmt q = conn->prepare(sql);
        if (!q) return readFailed();
        bind(q);
        int rc = q.step();
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? std::nullopt : readFailed();
        return tablefile::readKey(q, 0, s, layout);
    }

    std::optional<RecordKey> first() {
        return keyOf(sqlFirst, [&](Stmt& q) { bindFilter(q, 1); });
    }
    std::optional<RecordKey> last() {
        return keyOf(sqlLast, [&](Stmt& q) { bindFilter(q, 1); });
    }
    std::optional<RecordKey> after(const RecordKey& k) {
        return keyOf(sqlAfter, [&](Stmt& q) { tablefile::bindOrder(q, bindFilter(q, 1), k, s, layout); });
    }
    std::optional<RecordKey> before(const RecordKey& k) {
        return keyOf(sqlBefore, [&](Stmt& q) { tablefile::bindOrder(q, bindFilter(q, 1), k, s, layout); });
    }
    std::optional<RecordKey> nth(long n) {
        return keyOf(sqlNth, [&](Stmt& q) { q.bindInt(bindFilter(q, 1), n - 1); });
    }
    std::optional<RecordKey> find(const RecordKey& k) {
        return keyOf(sqlFind, [&](Stmt& q) { tablefile::bindIdentity(q, bindFilter(q, 1), k, s, layout); });
    }

    std::nullopt_t readFailed() {
        error = "the table " + path.string() + " can't be read: " + conn->error();
        return std::nullopt;
    }

    long countAll() {
        Stmt q = conn->prepare(sqlCount);
        if (!q) return readFailed(), 0;
        bindFilter(q, 1);
        if (!q.row()) return readFailed(), 0;
        return static_cast<long>(q.integer(0));
    }

    long countBefore(const RecordKey& k) {
        Stmt q = conn->prepare(sqlCountBefore);
        if (!q) return readFailed(), 0;
        tablefile::bindOrder(q, bindFilter(q, 1), k, s, layout);
        if (!q.row()) return readFailed(), 0;
        return static_cast<long>(q.integer(0));
    }

    void setCurrent(RecordKey k, std::optional<long> n = std::nullopt) {
        has = true;
        cur = std::move(k);
        recNo = n;
    }

    // Notes this handle's own write, which needs no looking up again.
    void wrote() { seen = conn->stamp(); }

    // Follows other handles' writes (see above).
    void sync() {
        error.clear();
        unsigned long now = conn->stamp();
        if (now == seen) return;
        seen = now;
        std::optional<long> former = recNo;
        recNo.reset();
        count.reset();
        if (!has) return;
        if (auto k = find(cur)) {
            cur = std::move(*k);  // an entry number may have been renumbered
            return;
        }
        long n = countAll();
        count = n;
        if (n == 0) {
            has = false;
            return;
        }
        if (former) {
            long pos = std::min(*former, n);
            if (auto k = nth(pos)) return setCurrent(std::move(*k), pos);
        }
        if (auto k = after(cur)) return setCurrent(std::move(*k));
        if (auto k = last()) return setCurrent(std::move(*k), n);
        has = false;
    }

    RecordKey keyFromRecord(const Record& r) const {
        RecordKey k;
        for (int f : layout.keyFields) k.key.push_back(r[f]);
        return k;
    }

    void bindRecord(Stmt& q, const Record& r) const {
        for (std::size_t i = 0; i < r.size(); ++i) {
            bool key = std::find(layout.keyFields.begin(), layout.keyFields.end(), static_cast<int>(i)) !=
                       layout.keyFields.end();
            tablefile::bindValue(q, static_cast<int>(i) + 1, s.fields[i].type, r[i], key);
        }
    }

    // The entry number for a record right after the current one (or at the
    // end when there is none) in an unkeyed table.
    std::optional<std::int64_t> seqForInsert(std::string* reason) {
        if (!has) return tablefile::seqAtEnd(*conn, reason);
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto here = find(cur);
            if (!here) return tablefile::seqAtEnd(*conn, reason);
            cur = *here;
            Stmt q = conn->prepare(sqlSeqAfter, reason);
            if (!q) return std::nullopt;
            q.bindInt(1, cur.seq);
            q.bindInt(2, cur.rowid);
            if (!q.row()) {
                if (cur.seq <= INT64_MAX - tablefile::kSeqGap) return cur.seq + tablefile::kSeqGap;
            } else {
                std::int64_t next = q.integer(0);
                if (next - cur.seq >= 2) return cur.seq + (next - cur.seq) / 2;
            }
            q = Stmt();
            if (!tablefile::renumber(*conn, reason)) return std::nullopt;
        }
        if (reason) *reason = "the table's entry order is damaged";
        return std::nullopt;
    }

    // The statement locatePattern runs for a field and pattern, and whether
    // it reads a key range (bound to two more parameters after the filter).
    std::string locatePatternSql(int field, const std::string& pattern, bool* range) const {
        const FieldDef& f = s.fields[field];
        const std::string col = tablefile::column(field);
        *range = layout.keyed && f.type.code == 'A' && filter.size() < layout.keyFields.size() &&
                 layout.keyFields[filter.size()] == field && !patternPrefix(pattern).empty();
        if (*range)
            return "SELECT " + layout.order + ", " + col + " FROM records" + whereAnd + col + " >= ? AND " + col +
                   " < ? ORDER BY " + layout.order;
        return "SELECT " + layout.order + ", " + col + " FROM records" + where + " ORDER BY " + layout.order;
    }
};

Cursor::Cursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

std::optional<Cursor> Cursor::open(const fs::path& tableFile, std::string* reason) {
    Structure s;
    auto c = tablefile::openTable(tableFile, &s, reason);
    if (!c) return std::nullopt;
    Cursor cursor(std::make_unique<Impl>(std::move(c), std::move(s), tableFile));
    cursor.home();
    return cursor;
}

const Structure& Cursor::structure() const { return impl_->s; }
const fs::path& Cursor::path() const { return impl_->path; }
const std::vector<Value>& Cursor::filter() const { return impl_->filter; }

bool Cursor::setFilter(const std::vector<Value>& leadingKeyValues, std::string* reason) {
    Impl& m = *impl_;
    if (leadingKeyValues.size() > m.layout.keyFields.size()) {
        if (reason)
            *reason = "the table has " + std::to_string(m.layout.keyFields.size()) + " key fields; the filter gives " +
                      std::to_string(leadingKeyValues.size()) + " values";
        return false;
    }
    std::vector<Value> values;
    for (std::size_t i = 0; i < leadingKeyValues.size(); ++i) {
        const FieldDef& f = m.s.fields[m.layout.keyFields[i]];
        auto v = coerceTo(f, leadingKeyValues[i]);
        if (!v) {
            if (reason) *reason = "the filter value \"" + plainText(leadingKeyValues[i]) + "\" does not fit the field " + f.name;
            return false;
        }
        values.push_back(std::move(*v));
    }
    m.filter = std::move(values);
    m.buildSql();
    m.count.reset();
    m.has = false;
    m.recNo.reset();
    home();
    return true;
}

long Cursor::nRecords() const {
    Impl& m = *impl_;
    m.sync();
    if (!m.count) m.count = m.countAll();
    return *m.count;
}

bool Cursor::hasRecord() const {
    impl_->sync();
    return impl_->has;
}

long Cursor::recNo() const {
    Impl& m = *impl_;
    m.sync();
    if (!m.has) return 0;
    if (!m.recNo) m.recNo = m.countBefore(m.cur) + 1;
    return *m.recNo;
}

bool Cursor::home() {
    Impl& m = *impl_;
    m.sync();
    auto k = m.first();
    if (!k) return false;
    m.setCurrent(std::move(*k), 1);
    return true;
}

bool Cursor::end() {
    Impl& m = *impl_;
    m.sync();
    auto k = m.last();
    if (!k) return false;
    m.setCurrent(std::move(*k), m.count);
    return true;
}

bool Cursor::next() {
    Impl& m = *impl_;
    m.sync();
    if (!m.has) return false;
    auto k = m.after(m.cur);
    if (!k) return false;
    std::optional<long> n = m.recNo ? std::optional<long>(*m.recNo + 1) : std::nullopt;
    m.setCurrent(std::move(*k), n);
    return true;
}

bool Cursor::prior() {
    Impl& m = *impl_;
    m.sync();
    if (!m.has) return false;
    auto k = m.before(m.cur);
    if (!k) return false;
    std::optional<long> n = m.recNo ? std::optional<long>(*m.recNo - 1) : std::nullopt;
    m.setCurrent(std::move(*k), n);
    return true;
}

bool Cursor::moveToRecNo(long n) {
    Impl& m = *impl_;
    m.sync();
    if (n < 1) return false;
    auto k = m.nth(n);
    if (!k) return false;
    m.setCurrent(std::move(*k), n);
    return true;
}

bool Cursor::moveTo(const Cursor& other) {
    Impl& m = *impl_;
    m.sync();
    other.impl_->sync();
    const Impl& o = *other.impl_;
    if (!o.has || o.layout.keyed != m.layout.keyed || o.layout.keyFields != m.layout.keyFields) return false;
    std::error_code ec;
    if (o.path != m.path && !fs::equivalent(o.path, m.path, ec)) return false;
    auto k = m.find(o.cur);
    if (!k) return false;
    m.setCurrent(std::move(*k), o.filter == m.filter && o.seen == m.seen ? o.recNo : std::nullopt);
    return true;
}

std::optional<Record> Cursor::record() const {
    Impl& m = *impl_;
    m.sync();
    if (!m.has) return std::nullopt;
    Stmt q = m.conn->prepare(m.sqlRecord);
    if (!q) return m.readFailed();
    tablefile::bindIdentity(q, 1, m.cur, m.s, m.layout);
    int rc = q.step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? std::nullopt : m.readFailed();
    return tablefile::readRecord(q, 0, m.s);
}

std::vector<Record> Cursor::records(long fromRecNo, long count) const {
    Impl& m = *impl_;
    m.sync();
    std::vector<Record> out;
    if (fromRecNo < 1 || count <= 0) return out;
    Stmt q = m.conn->prepare(m.sqlPage);
    if (!q) return m.readFailed(), out;
    int i = m.bindFilter(q, 1);
    q.bindInt(i, count);
    q.bindInt(i + 1, fromRecNo - 1);
    if (count <= 1024) out.reserve(static_cast<std::size_t>(count));
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) out.push_back(tablefile::readRecord(q, 0, m.s));
    if (rc != SQLITE_DONE) m.readFailed();
    return out;
}

WriteResult Cursor::updateRecord(const Record& r) {
    Impl& m = *impl_;
    m.sync();
    if (!m.has) return WriteResult::failure("there is no record to change");
    Record rec;
    if (auto bad = tablefile::prepareRecord(m.s, r, &rec); !bad) return bad;
    Transaction tx(*m.conn);
    if (!tx.ok()) return WriteResult::failure(tx.error());
    std::string why;
    Stmt q = m.conn->prepare(m.sqlUpdate, &why);
    if (!q) return WriteResult::failure(why);
    m.bindRecord(q, rec);
    tablefile::bindIdentity(q, static_cast<int>(rec.size()) + 1, m.cur, m.s, m.layout);
    if (q.step() != SQLITE_DONE) return tablefile::writeFailure(*m.conn, m.s, &rec);
    if (sqlite3_changes(m.conn->db()) == 0) return WriteResult::failure("the record is no longer in the table");
    q = Stmt();
    if (!tx.commit(&why)) return WriteResult::failure(why);
    m.wrote();
    if (m.layout.keyed) {
        m.cur = m.keyFromRecord(rec);
        m.recNo.reset();
        m.count.reset();
    }
    return {};
}

WriteResult Cursor::insertRecord(const Record& r) {
    Impl& m = *impl_;
    m.sync();
    Record rec;
    if (auto bad = tablefile::prepareRecord(m.s, r, &rec); !bad) return bad;
    Transaction tx(*m.conn);
    if (!tx.ok()) return WriteResult::failure(tx.error());
    std::string why;
    std::optional<std::int64_t> seq;
    if (!m.layout.keyed) {
        seq = m.seqForInsert(&why);
        if (!seq) return WriteResult::failure("the record could not be placed: " + why);
    }
    Stmt q = m.conn->prepare(m.sqlInsert, &why);
    if (!q) return WriteResult::failure(why);
    m.bindRecord(q, rec);
    if (seq) q.bindInt(static_cast<int>(rec.size()) + 1, *seq);
    if (q.step() != SQLITE_DONE) return tablefile::writeFailure(*m.conn, m.s, &rec);
    q = Stmt();
    RecordKey k;
    if (m.layout.keyed) {
        k = m.keyFromRecord(rec);
    } else {
        k.seq = *seq;
        k.rowid = sqlite3_last_insert_rowid(m.conn->db());
    }
    if (!tx.commit(&why)) return WriteResult::failure(why);
    m.wrote();
    std::optional<long> n;
    if (!m.layout.keyed) {
        if (m.has && m.recNo) n = *m.recNo + 1;
        else if (!m.has && m.count) n = *m.count + 1;
    }
    if (m.count) *m.count += 1;
    if (m.layout.keyed && !m.filter.empty()) m.count.reset();  // it may lie outside the filter
    m.setCurrent(std::move(k), n);
    return {};
}

WriteResult Cursor::deleteRecord() {
    Impl& m = *impl_;
    m.sync();
    if (!m.has) return WriteResult::failure("there is no record to delete");
    Transaction tx(*m.conn);
    if (!tx.ok()) return WriteResult::failure(tx.error());
    auto successor = m.after(m.cur);
    auto predecessor = successor ? std::nullopt : m.before(m.cur);
    std::string why;
    Stmt q = m.conn->prepare(m.sqlDelete, &why);
    if (!q) return WriteResult::failure(why);
    tablefile::bindIdentity(q, 1, m.cur, m.s, m.layout);
    if (q.step() != SQLITE_DONE) return tablefile::writeFailure(*m.conn, m.s, nullptr);
    if (sqlite3_changes(m.conn->db()) == 0) return WriteResult::failure("the record is no longer in the table");
    q = Stmt();
    if (!tx.commit(&why)) return WriteResult::failure(why);
    m.wrote();
    std::optional<long> n = m.recNo;
    if (m.count) *m.count -= 1;
    if (successor) {
        m.setCurrent(std::move(*successor), n);
    } else if (predecessor) {
        m.setCurrent(std::move(*predecessor), n ? std::optional<long>(*n - 1) : std::nullopt);
    } else {
        m.has = false;
        m.recNo.reset();
    }
    return {};
}

bool Cursor::locate(const std::string& field, const Value& v) {
    Impl& m = *impl_;
    m.sync();
    auto idx = m.s.fieldIndex(field);
    if (!idx) return false;
    auto value = coerceTo(m.s.fields[*idx], v);
    if (!value) return false;
    const std::string col = tablefile::column(*idx);
    const bool blank = value->isBlank();
    const std::string test = blank ? "(" + col + " IS NULL OR " + col + " = '')" : col + " = ?";
    auto k = m.keyOf("SELECT " + m.layout.order + " FROM records" + m.whereAnd + test + " ORDER BY " +
                         m.layout.order + " LIMIT 1",
                     [&](Stmt& q) {
                         int i = m.bindFilter(q, 1);
                         if (!blank) tablefile::bindValue(q, i, m.s.fields[*idx].type, *value, false);
                     });
    if (!k) return false;
    m.setCurrent(std::move(*k));
    return true;
}

bool Cursor::locatePattern(const std::string& field, const std::string& pattern) {
    Impl& m = *impl_;
    m.sync();
    auto idx = m.s.fieldIndex(field);
    if (!idx) return false;
    bool range = false;
    Stmt q = m.conn->prepare(m.locatePatternSql(*idx, pattern, &range));
    if (!q) return m.readFailed(), false;
    int i = m.bindFilter(q, 1);
    if (range) {
        const std::string folded = foldCase(patternPrefix(pattern));
        q.bindText(i, foldedRangeLow(folded));
        q.bindText(i + 1, foldedRangeHigh(folded));
    }
    const FieldType& type = m.s.fields[*idx].type;
    const int col = m.layout.orderCount;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        bool match = type.code == 'A' ? matchesPattern(std::string(q.text(col)), pattern, true)
                                      : matchesPattern(plainText(tablefile::readValue(q, col, type)), pattern, true);
        if (match) {
            m.setCurrent(tablefile::readKey(q, 0, m.s, m.layout));
            return true;
        }
    }
    if (rc != SQLITE_DONE) m.readFailed();
    return false;
}

const std::string& Cursor::lastError() const { return impl_->error; }

std::string Cursor::explainLocatePattern(const std::string& field, const std::string& pattern) const {
    Impl& m = *impl_;
    auto idx = m.s.fieldIndex(field);
    if (!idx) return "";
    bool range = false;
    Stmt q = m.conn->prepare("EXPLAIN QUERY PLAN " + m.locatePatternSql(*idx, pattern, &range));
    if (!q) return "";
    std::string plan;
    while (q.row()) plan += std::string(q.text(3)) + "\n";
    return plan;
}

}  // namespace host::data
