// A cursor's writes: each one transaction, after which the cursor stands on
// the record written (or, for a delete, on the one that took its place), and
// the shared positions of its view follow the write.
#include <algorithm>

#include "host/data/cursor_impl.h"

namespace host::data {

// The filter values must equal the first parts of the key. With no filter each key is in view; a
// key with fewer parts than the filter is not.
bool Cursor::Impl::inView(const OrderKey& k) const {
    for (std::size_t i = 0; i < filterKey.size(); ++i)
        if (i >= k.size() || !(filterKey[i] == k[i])) return false;
    return true;
}

// Binds the fields from parameter 1 on, then the sort keys. The result is the next free parameter,
// where insertRecord() binds the entry number and updateRecord() the identity of the old row.
int Cursor::Impl::bindRecord(Stmt& q, const Record& r) const {
    for (std::size_t i = 0; i < r.size(); ++i) {
        bool key = std::find(layout.keyFields.begin(), layout.keyFields.end(), static_cast<int>(i)) !=
                   layout.keyFields.end();
        tablefile::bindValue(q, static_cast<int>(i) + 1, s.fields[i].type, r[i], key);
    }
    return layout.bindSortKeys(q, static_cast<int>(r.size()) + 1, r);
}

// The entry number for a record right after the current one (or at the end
// when there is none) in an unkeyed table.
Result<std::int64_t> Cursor::Impl::seqForInsert() {
    if (!has) return tablefile::seqAtEnd(*conn);
    // The second round is for the case where the first found no room and renumbered the table.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto here = find(cur);
        HOST_TRY(here);
        if (!*here) return tablefile::seqAtEnd(*conn);
        // The key is taken as the table has it now, since renumbering changes the entry number in
        // it.
        cur = **here;
        const std::int64_t seq = cur[0].integer;
        auto statement = conn->prepare(sql->seqAfter);
        if (!statement) return statement.failure();
        Stmt& q = *statement;
        bindStoredKey(q, 1, cur);
        auto row = q.step();
        HOST_TRY(row);
        if (!*row) {
            // Past the last record a whole gap is added, unless that would overflow; then the
            // table is renumbered as well.
            if (seq <= INT64_MAX - tablefile::kSeqGap) return seq + tablefile::kSeqGap;
        } else {
            std::int64_t next = q.integer(0);
            // Takes the middle of the gap: between 100 and 103 the new number is 101. Between 100
            // and 101 nothing is free, so the table is renumbered.
            if (next - seq >= 2) return seq + (next - seq) / 2;
        }
        // The statement is let go before the rows it read are rewritten.
        q = Stmt();
        HOST_TRY(tablefile::renumber(*conn));
        renumbered = true;
        // The rows in the window still carry the old entry numbers in their keys.
        window.clear();
    }
    return fail("the table's entry order is damaged");
}

Result<> Cursor::updateRecord(const Record& r) {
    Impl& m = *impl_;
    HOST_TRY(m.sync());
    if (!m.has) return fail("there is no record to change");
    auto prepared = tablefile::prepareRecord(m.s, r);
    HOST_TRY(prepared);
    const Record& rec = *prepared;
    Transaction tx(*m.conn);
    HOST_TRY(tx.begun());
    auto statement = m.conn->prepare(m.sql->update);
    if (!statement) return statement.failure();
    Stmt& q = *statement;
    // The identity is that of the row as it was read, from m.cur, and not the key in the new
    // record; a changed key would otherwise look for a row that is not there yet.
    m.bindIdentity(q, m.bindRecord(q, rec), m.cur);
    if (auto done = q.step(); !done) return tablefile::writeFailure(done.failure(), m.s, &rec);
    // An update that matches no row is no error to SQLite, so the count of changed rows is what
    // shows that the record is gone.
    if (sqlite3_changes(m.conn->db()) == 0) return fail("the record is no longer in the table");
    q = Stmt();
    HOST_TRY(tx.commit());
    // Without a key the order does not depend on the field values, so the record stays where it
    // is.
    OrderKey k = m.layout.keyed ? tablefile::orderKeyOf(m.s, m.layout, rec) : m.cur;
    if (k == m.cur) {
        m.wrote();  // the order stays as it was
        return {};
    }
    // Copied before m.cur is replaced, because wrote() needs both the old and the new key.
    const OrderKey old = m.cur;
    m.cur = std::move(k);
    m.wrote(m.inView(m.cur) ? &m.cur : nullptr, &old);
    // The new key may sort elsewhere or lie outside the filter, so neither the number nor the
    // count can be carried over.
    m.recNo.reset();
    m.count.reset();
    return {};
}

Result<> Cursor::insertRecord(const Record& r) {
    Impl& m = *impl_;
    HOST_TRY(m.sync());
    auto prepared = tablefile::prepareRecord(m.s, r);
    HOST_TRY(prepared);
    const Record& rec = *prepared;
    Transaction tx(*m.conn);
    HOST_TRY(tx.begun());
    m.renumbered = false;
    std::optional<std::int64_t> seq;
    if (!m.layout.keyed) {
        auto placed = m.seqForInsert();
        if (!placed) return fail("the record could not be placed: " + placed.reason());
        seq = *placed;
    }
    auto statement = m.conn->prepare(m.sql->insert);
    if (!statement) return statement.failure();
    Stmt& q = *statement;
    const int next = m.bindRecord(q, rec);
    if (seq) q.bindInt(next, *seq);
    if (auto done = q.step(); !done) return tablefile::writeFailure(done.failure(), m.s, &rec);
    q = Stmt();
    OrderKey k;
    if (m.layout.keyed) {
        k = tablefile::orderKeyOf(m.s, m.layout, rec);
    } else {
        // The row id has to be read before anything else is inserted on this connection.
        k = {StoredValue::ofInteger(*seq), StoredValue::ofInteger(sqlite3_last_insert_rowid(m.conn->db()))};
    }
    HOST_TRY(tx.commit());
    // A keyed record may lie outside the filter.
    const bool inView = m.inView(k);
    m.wrote(inView ? &k : nullptr);
    std::optional<long> n;
    // Worked out before the count is raised: after current record 4 the new one is 5; with no
    // current record and a count of 10 it is 11.
    if (!m.layout.keyed) {
        if (m.has && m.recNo) n = *m.recNo + 1;
        else if (!m.has && m.count) n = *m.count + 1;
    }
    if (m.count) *m.count += 1;
    // The record just counted is not in the view, so the count is dropped and not kept one too
    // high.
    if (!inView) m.count.reset();
    m.setCurrent(std::move(k), n);
    return {};
}

Result<> Cursor::deleteRecord() {
    Impl& m = *impl_;
    HOST_TRY(m.sync());
    if (!m.has) return fail("there is no record to delete");
    Transaction tx(*m.conn);
    HOST_TRY(tx.begun());
    // The neighbours are looked up while the record is still there, inside the transaction of the
    // delete. The one before is needed only when none follows.
    auto after = m.after(m.cur);
    HOST_TRY(after);
    std::optional<OrderKey> successor = *after, predecessor;
    if (!successor) {
        auto before = m.before(m.cur);
        HOST_TRY(before);
        predecessor = *before;
    }
    auto statement = m.conn->prepare(m.sql->remove);
    if (!statement) return statement.failure();
    Stmt& q = *statement;
    m.bindIdentity(q, 1, m.cur);
    if (auto done = q.step(); !done) return tablefile::writeFailure(done.failure(), m.s, nullptr);
    if (sqlite3_changes(m.conn->db()) == 0) return fail("the record is no longer in the table");
    q = Stmt();
    HOST_TRY(tx.commit());
    const OrderKey gone = m.cur;
    m.wrote(nullptr, &gone);
    // The successor takes over the number: deleting record 4 of 10 leaves the cursor on number 4
    // of 9. Deleting the last, 10, puts it on 9.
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

}  // namespace host::data
