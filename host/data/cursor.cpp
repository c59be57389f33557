// A cursor's moves and record numbers (writes are in cursor_write.cpp,
// searches in cursor_locate.cpp). Every move reads by key from a known
// place; see cursor.h for the design.
#include "host/data/cursor.h"

#include <algorithm>
#include <cstdlib>

#include "host/core/text.h"
#include "host/data/cursor_impl.h"

namespace host::data {

namespace fs = std::filesystem;

namespace {

// A distance up to which a record is read on from a known place rather than
// found from the shared positions (which may first have to be made).
constexpr long kNearby = 4 * PositionSamples::kSpacing;
// Runs of rows up to this long are kept in the window: a view's page, or
// the rows a move forward goes over.
constexpr long kWindowRows = 1024;
// A forward moveToRecNo of at most this many records reads the rows it passes into the window; a
// longer one goes through the noted record or keyAt.
constexpr long kStepRows = 64;
// next() reads this many rows ahead at first, twice as many each time it
// runs off the end of what it read, up to kWindowRows: a scan costs a
// statement per thousand records, a single step a short page.
constexpr long kAheadRows = 16;
// A view makes its reads of some fields only for this many sets of fields;
// past them a scan reads every field (each set is a statement kept).
constexpr std::size_t kFieldSets = 16;

}  // namespace

// The parameters are moved into the handle first, so the later initialisers read from the handle
// and not from `c`, `st` or `p`, which are empty or unspecified by then.
Cursor::Impl::Impl(std::unique_ptr<Connection> c, Structure st, fs::path p)
    : handle(std::make_shared<Handle>(std::move(c), std::move(st), std::move(p))),
      conn(handle->c.get()),
      s(handle->s),
      path(handle->path),
      layout(handle->layout) {
    seen = conn->stamp();
    handle->schemaAtOpen = tablefile::schemaVersion(*conn);
    window.rows.reset(s, layout.orderCount);
    buildSql();
}

// A copy shares the handle, the connection and the built statement texts with its source and takes
// over its position, but not its window: it reads its own rows when it first needs them.
Cursor::Impl::Impl(const Impl& o)
    : handle(o.handle),
      conn(o.conn),
      s(handle->s),
      path(handle->path),
      layout(handle->layout),
      filter(o.filter),
      filterKey(o.filterKey),
      view(o.view),
      where(o.where),
      whereAnd(o.whereAnd),
      sql(o.sql) {
    has = o.has;
    cur = o.cur;
    recNo = o.recNo;
    count = o.count;
    seen = o.seen;
    window.rows.reset(s, layout.orderCount);
}

// Derives all that depends on the filter: the WHERE text, the view's key and every statement. It
// must run again after each change of `filter`, and the caller must then drop the count, window
// and position, which belong to the old view.
void Cursor::Impl::buildSql() {
    const auto& L = layout;
    std::string f;
    filterKey.clear();
    for (std::size_t i = 0; i < filter.size(); ++i) {
        f += (i ? " AND " : "") + L.keyTest(i);
        StoredValue v = tablefile::storedValue(s.fields[L.keyFields[i]].type, filter[i], true);
        // A key field with a sort key column takes two entries, the folded text and then the exact
        // value, so that the filter key holds both.
        if (L.sortKeyed[i]) filterKey.push_back(StoredValue::ofText(foldCase(v.bytes)));
        filterKey.push_back(std::move(v));
    }
    where = f.empty() ? "" : " WHERE " + f;
    // Built to end where one more condition can follow, with or without a filter, so the
    // statements below need no case for an empty filter.
    whereAnd = f.empty() ? " WHERE " : " WHERE " + f + " AND ";
    // The shared positions are registered under this key, so cursors with the same path and filter
    // values find each other's.
    view = viewOf(path, filterKey);
    const std::string from = " FROM records";
    // A new object rather than a change in place: copies of this cursor may still hold the old
    // statements and keep the old filter.
    auto made = std::make_shared<Statements>();
    Statements& st = *made;
    const std::string asc = " ORDER BY " + L.order, desc = " ORDER BY " + L.orderDesc;
    // The order columns are compared as one tuple, so a key that repeats in its leading columns is
    // still placed by the later ones. The filter's parameters come first in the text, then those
    // of the key, and every bind follows that sequence.
    const std::string gt = whereAnd + L.orderTuple + " > " + L.orderParams;
    const std::string lt = whereAnd + L.orderTuple + " < " + L.orderParams;
    const std::string ge = whereAnd + L.orderTuple + " >= " + L.orderParams;
    st.first = "SELECT " + L.order + from + where + asc + " LIMIT 1";
    st.last = "SELECT " + L.order + from + where + desc + " LIMIT 1";
    st.after = "SELECT " + L.order + from + gt + asc + " LIMIT 1";
    st.before = "SELECT " + L.order + from + lt + desc + " LIMIT 1";
    // The offset counts the records skipped, not the distance: OFFSET 2 after record 10 gives
    // record 13.
    st.afterBy = st.after + " OFFSET ?";
    st.beforeBy = st.before + " OFFSET ?";
    st.nth = "SELECT " + L.order + from + where + asc + " LIMIT 1 OFFSET ?";
    st.nthLast = "SELECT " + L.order + from + where + desc + " LIMIT 1 OFFSET ?";
    st.count = "SELECT count(*)" + from + where;
    // The filter is part of this test, so a record that exists but lies outside the view is not
    // found. `record` below tests the identity alone, as its key already comes from the view.
    st.find = "SELECT " + L.order + from + whereAnd + L.identity;
    st.record = "SELECT " + L.columns + from + " WHERE " + L.identity;
    // Pages give the order columns first, so a record's fields start at column layout.orderCount.
    // The two `fields` statements leave the key out and their fields start at column 0.
    st.pageFirst = "SELECT " + L.order + ", " + L.columns + from + where + asc + " LIMIT ?";
    st.pageFrom = "SELECT " + L.order + ", " + L.columns + from + ge + asc + " LIMIT ?";
    st.pageAfter = "SELECT " + L.order + ", " + L.columns + from + gt + asc + " LIMIT ?";
    st.fieldsFirst = "SELECT " + L.columns + from + where + asc + " LIMIT ?";
    st.fieldsFrom = "SELECT " + L.columns + from + ge + asc + " LIMIT ?";
    st.walk = "SELECT " + L.order + from + where + asc + " LIMIT ?";
    st.walkFrom = "SELECT " + L.order + from + ge + asc + " LIMIT ?";
    // The parameters are all the fields in structure order, then the sort keys in key order. Code
    // that binds an update or insert must keep this sequence, with the identity (update) or the
    // entry number (insert into a table without key) last.
    std::string sets, params;
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        sets += (i ? ", " : "") + tablefile::column(static_cast<int>(i)) + " = ?";
        params += i ? ", ?" : "?";
    }
    for (std::size_t k = 0; k < L.keyFields.size(); ++k)
        if (L.sortKeyed[k]) {
            sets += ", " + tablefile::sortKeyColumn(L.keyFields[k]) + " = ?";
            params += ", ?";
        }
    st.update = "UPDATE records SET " + sets + " WHERE " + L.identity;
    st.insert = L.keyed ? "INSERT INTO records(" + L.writeColumns + ") VALUES(" + params + ")"
                        : "INSERT INTO records(" + L.writeColumns + ", seq) VALUES(" + params + ", ?)";
    st.remove = "DELETE FROM records WHERE " + L.identity;
    st.seqAfter = "SELECT seq FROM records WHERE (seq, rowid) > (?, ?) ORDER BY seq, rowid LIMIT 1";
    sql = std::move(made);
}

// Returns the next free parameter index, so that callers can chain the key, offset or limit after
// it; with an empty filter that is `i` itself.
int Cursor::Impl::bindFilter(Stmt& q, int i) const {
    for (std::size_t j = 0; j < filter.size(); ++j) i = layout.bindKeyValue(q, i, j, s, filter[j]);
    return i;
}

int Cursor::Impl::bindIdentity(Stmt& q, int i, const OrderKey& k) const {
    return tablefile::bindIdentity(q, i, k, layout);
}

Cursor::Impl::KeyRead Cursor::Impl::first() {
    return keyOf(sql->first, [&](Stmt& q) { bindFilter(q, 1); });
}

Cursor::Impl::KeyRead Cursor::Impl::last() {
    return keyOf(sql->last, [&](Stmt& q) { bindFilter(q, 1); });
}

// `by` is the number of records to skip after `k`, so 0 gives the direct neighbour and uses the
// statement without an offset. The result is empty when the view ends first.
Cursor::Impl::KeyRead Cursor::Impl::after(const OrderKey& k, long by) {
    return keyOf(by ? sql->afterBy : sql->after, [&](Stmt& q) {
        int i = bindStoredKey(q, bindFilter(q, 1), k);
        if (by) q.bindInt(i, by);
    });
}

Cursor::Impl::KeyRead Cursor::Impl::before(const OrderKey& k, long by) {
    return keyOf(by ? sql->beforeBy : sql->before, [&](Stmt& q) {
        int i = bindStoredKey(q, bindFilter(q, 1), k);
        if (by) q.bindInt(i, by);
    });
}

Cursor::Impl::KeyRead Cursor::Impl::find(const OrderKey& k) {
    return keyOf(sql->find, [&](Stmt& q) { bindIdentity(q, bindFilter(q, 1), k); });
}

// Changes only the wording; the code and kind of the failure are kept, so a caller can still tell
// a busy table from other errors.
Failure Cursor::Impl::readFailed(const Failure& why) const {
    Failure worded = why;
    worded.reason = "the table " + path.string() + " can't be read: " + why.reason;
    return worded;
}

// Takes the count from the shared positions when they are current, which saves a walk through the
// view. It doesn't set `count`; the callers do.
Result<long> Cursor::Impl::countAll() {
    if (PositionSamples* p = knownPositions()) return p->count();
    auto statement = conn->prepare(sql->count);
    if (!statement) return readFailed(statement.failure());
    Stmt& q = *statement;
    bindFilter(q, 1);
    auto row = q.step();
    if (!row) return readFailed(row.failure());
    if (!*row) return readFailed(fail("it gave no count"));
    return static_cast<long>(q.integer(0));
}

// Null when no positions are kept for this view at the stamp `seen`; positions made before a write
// under another stamp are thus not used.
PositionSamples* Cursor::Impl::knownPositions() const { return findPositions(view, seen).get(); }

Result<PositionSamples*> Cursor::Impl::positions() {
    if (PositionSamples* p = knownPositions()) return p;
    // One read of the view in its order: the index is walked, no key is
    // compared with another.
    auto made = std::make_shared<PositionSamples>(seen, layout.hostText);
    auto statement = conn->prepare("SELECT " + layout.order + " FROM records" + where + " ORDER BY " + layout.order);
    if (!statement) return readFailed(statement.failure());
    Stmt& q = *statement;
    bindFilter(q, 1);
    Result<bool> row = false;
    while ((row = q.step()) && *row) made->add(readStoredKey(q, 0, layout.orderCount));
    // The loop ends alike on the last row and on an error. Positions from a read that broke off
    // must not be registered, as their count would be too small for every cursor of the view.
    if (!row) return readFailed(row.failure());
    keepPositions(view, made);
    return made.get();  // the registry holds it
}

// Finds the key of record `n` by counting from the nearest place whose number is known, since an
// OFFSET costs as much as the rows it skips. Gives an empty result, not a failure, when `n` is
// outside the view.
Cursor::Impl::KeyRead Cursor::Impl::keyAt(long n) {
    if (n < 1 || (count && n > *count)) return std::optional<OrderKey>();
    if (PositionSamples* p = knownPositions())
        if (const PositionSamples::Noted* noted = p->noted(n)) return std::optional<OrderKey>(noted->key);
    // The known places: the first and the last record, the current one, the
    // end of the last page read, and the shared positions.
    long best = n - 1;  // from the first record
    // Null stands for the start of the view; it stays so when no known place is nearer to `n` than
    // record 1.
    const OrderKey* from = nullptr;
    long fromNo = 0;
    auto consider = [&](long no, const OrderKey* k) {
        if (std::labs(n - no) < best) {
            best = std::labs(n - no);
            from = k;
            fromNo = no;
        }
    };
    if (has && recNo) consider(*recNo, &cur);
    // Declared outside the block because `from` may point at them until the end of the method; the
    // same holds for `sample` below.
    OrderKey windowFront, windowBack;
    if (window.numbered && !window.empty()) {
        window.rows.keyInto(0, windowFront);
        window.rows.keyInto(window.size() - 1, windowBack);
        consider(window.first, &windowFront);
        consider(window.last(), &windowBack);
    }
    // Near the end it is cheaper to count backwards: with 100 records and n = 98 the offset is 2,
    // which skips 100 and 99.
    if (count && n <= *count && *count - n < best && *count - n <= kNearby)
        return keyOf(sql->nthLast, [&](Stmt& q) { q.bindInt(bindFilter(q, 1), *count - n); });
    std::optional<PositionSamples::Sample> sample;
    // Only a distant record is worth the full read that making the positions may take. Once they
    // exist, a sample nearer than the other places replaces them, and their count gives a sure end
    // of the view.
    if (best > kNearby) {
        auto made = positions();
        HOST_TRY(made);
        PositionSamples* p = *made;
        if (n > p->count()) return std::optional<OrderKey>();
        sample = p->nearestBefore(n);
        if (sample) consider(sample->recNo, &sample->key);
        if (p->count() - n < best)  // nearer the end than any known place
            return keyOf(sql->nthLast, [&](Stmt& q) { q.bindInt(bindFilter(q, 1), p->count() - n); });
    }
    if (!from) return keyOf(sql->nth, [&](Stmt& q) { q.bindInt(bindFilter(q, 1), n - 1); });
    if (n == fromNo) return std::optional<OrderKey>(*from);
    OrderKey k = *from;  // `from` may point into this cursor's own state
    // The target itself isn't skipped, hence the 1 taken off: from record 10 to 13 the offset is 2
    // (11 and 12), and back from 10 to 7 it is 2 as well (9 and 8).
    return n > fromNo ? after(k, n - fromNo - 1) : before(k, fromNo - n - 1);
}

// The reverse of keyAt: starts at the last sample not past `k` and counts rows until the key
// matches. Empty when the view has no such key.
Result<std::optional<long>> Cursor::Impl::numberOf(const OrderKey& k) {
    using Number = std::optional<long>;
    auto made = positions();
    HOST_TRY(made);
    PositionSamples* p = *made;
    if (auto n = p->numberNoted(k)) return n;
    auto sample = p->atOrBefore(k);
    const long start = sample ? sample->recNo : 1;
    // Reads up to and including the next sample. With a sample at record 256 and the next at 512
    // the limit is 257, which covers records 256 to 512; without a sample the count starts at
    // record 1.
    const long limit = p->nextSampleAfter(start - 1 + (sample ? 1 : 0)) - start + 1;
    auto statement = conn->prepare(sample ? sql->pageFrom : sql->pageFirst);
    if (!statement) return readFailed(statement.failure());
    Stmt& q = *statement;
    int i = bindFilter(q, 1);
    if (sample) i = bindStoredKey(q, i, sample->key);
    q.bindInt(i, limit);
    long n = start;
    Result<bool> row = false;
    while ((row = q.step()) && *row) {
        if (readStoredKey(q, 0, layout.orderCount) == k) {
            // Noted with its values, so that another cursor of the view sent to this number by
            // moveToRecNo needs no read of its own.
            p->noteNumber(k, n, tablefile::readRecord(q, layout.orderCount, s));
            return Number(n);
        }
        ++n;
    }
    if (!row) return readFailed(row.failure());
    return Number();
}

// Gives the page statement for one starting point and one set of fields, made once and kept. The
// name it is kept under is the number of `from` followed by the fields, such as ",0,3" for fields
// 0 and 3.
const std::string& Cursor::Impl::pageSql(From from, const std::vector<int>& fields) const {
    std::string made = std::to_string(static_cast<int>(from));
    for (int f : fields) made += "," + std::to_string(f);
    for (const auto& [which, text] : sql->fieldPages)
        if (which == made) return text;
    const auto& L = layout;
    std::string columns;
    for (int f : fields) columns += ", " + tablefile::column(f);
    // Key includes the record of the given key, AfterKey starts behind it, and Start has no key to
    // bind.
    const std::string test = from == From::Start ? where
                             : whereAnd + L.orderTuple + (from == From::Key ? " >= " : " > ") + L.orderParams;
    std::string text = "SELECT " + L.order + columns + " FROM records" + test + " ORDER BY " + L.order + " LIMIT ?";
    return sql->fieldPages.emplace_back(std::move(made), std::move(text)).second;
}

// Replaces the window by up to `count` rows and leaves the current record as it is; the caller
// sets the position. `k` must be null for Start only, and must not point into the window's rows,
// which are cleared before it is bound. Without `fields` whole records are read.
Result<> Cursor::Impl::readWindow(From from, const OrderKey* k, long first, long count,
                                  const std::vector<int>* fields) {
    window.clear();
    at = -1;
    if (fields) window.rows.select(*fields);
    auto statement = conn->prepare(fields ? pageSql(from, *fields)
                                   : from == From::Start ? sql->pageFirst
                                   : from == From::Key   ? sql->pageFrom
                                                         : sql->pageAfter);
    if (!statement) return readFailed(statement.failure());
    Stmt& q = *statement;
    int i = bindFilter(q, 1);
    if (k) i = bindStoredKey(q, i, *k);
    q.bindInt(i, count);
    window.first = first;
    Result<bool> row = false;
    while ((row = q.step()) && *row) window.rows.add(q);
    // The rows read before the error are dropped, or a short window would pass for the end of the
    // view.
    if (!row) {
        window.clear();
        return readFailed(row.failure());
    }
    return {};
}

// Used when a scan asks for a field its page left out: reads whole records from the current one
// on. In a window of 64 rows, row 10 makes it read 54 rows; row 60 would leave 4, so the minimum
// of 16 applies.
Result<> Cursor::Impl::rereadWindow() {
    const bool ahead = window.ahead;
    const long rows = std::max(window.size() - std::max(at, 0L), kAheadRows);
    const OrderKey k = cur;
    auto read = readWindow(From::Key, &k, recNo.value_or(0), rows);
    window.numbered = recNo.has_value();
    // Put back after readWindow, so that next() goes on doubling its pages instead of starting
    // small again.
    window.ahead = ahead;
    // The row is only taken when it is still the current record; another program may have deleted
    // it since, and the page then begins with a later one.
    at = window.rows.keyIs(0, cur) ? 0 : -1;
    return read;
}

// A record read alone is kept as a window of its one row: a form reads the
// record it arrived on more than once.
void Cursor::Impl::keepRecord(const Record& r) {
    window.clear();
    window.first = recNo.value_or(0);
    window.numbered = recNo.has_value();
    window.rows.add(cur, r);
    at = 0;
}

// Leaves the window's rows in place but forgets which of them is current, so callers that know the
// row set `at` afterwards. An empty `n` means the number is not known yet, and recNo() works it
// out on demand.
void Cursor::Impl::setCurrent(OrderKey k, std::optional<long> n) {
    has = true;
    cur = std::move(k);
    recNo = n;
    at = -1;
}

// To be called after this cursor's own commit, with the keys that came and went, null for none. It
// carries the shared positions over to the new stamp where it can, so that one edit doesn't cost a
// new read of the whole view.
void Cursor::Impl::wrote(const OrderKey* inserted, const OrderKey* removed) {
    // Taken before `seen` moves on, as the positions are still registered under the old stamp.
    const unsigned long before = seen;
    seen = conn->stamp();
    window.clear();
    std::shared_ptr<PositionSamples> p = findPositions(view, before);
    if (!p) return;
    // Patched only when nothing else was written in between, and the entry
    // numbers were not renumbered; otherwise they are made anew when needed.
    bool fine = seen == before + 1 && !renumbered && p->restamp(seen);
    // A commit moves the stamp by one, so from 7 only 8 means that this write was alone; at 9
    // another handle wrote too. The old key goes before the new one comes, and the first step that
    // fails drops the positions.
    if (fine && removed) fine = p->removed(*removed, seen);
    if (fine && inserted) fine = p->inserted(*inserted, seen);
    renumbered = false;
    if (!fine) dropPositions(view);
}

// Follows other handles' writes: the current record is looked up again; if
// another handle deleted it, the cursor goes to the record now at its
// former position, or the last one. Where the table can't be read the
// cursor is left on no record, and the reason is given.
Result<> Cursor::Impl::resync() {
    // Taken before the reads of follow(), so that a write made during them still shows as a newer
    // stamp the next time.
    seen = conn->stamp();
    auto followed = follow();
    if (!followed) {
        has = false;
        recNo.reset();
    }
    return followed;
}

// The lookup behind resync(). Number, count and window are dropped at the start because another
// write may have changed any of them; the key alone still identifies the record.
Result<> Cursor::Impl::follow() {
    std::optional<long> former = recNo;
    recNo.reset();
    count.reset();
    window.clear();
    if (!has) return {};
    auto found = find(cur);
    HOST_TRY(found);
    if (*found) {
        // The number stays unknown although the record is still there: records before it may have
        // been added or removed.
        cur = std::move(**found);
        return {};
    }
    auto counted = countAll();
    HOST_TRY(counted);
    const long n = *counted;
    count = n;
    if (n == 0) {
        has = false;
        return {};
    }
    if (former) {
        // If record 9 of 9 was deleted, 8 are left and the cursor goes to record 8; if it was
        // record 5, the one now numbered 5 is taken.
        long pos = std::min(*former, n);
        auto k = keyAt(pos);
        HOST_TRY(k);
        if (*k) {
            setCurrent(std::move(**k), pos);
            return {};
        }
    }
    // Without a former number the place is found by key: the next record after the deleted one,
    // else the last.
    auto k = after(cur);
    HOST_TRY(k);
    if (*k) {
        setCurrent(std::move(**k));
        return {};
    }
    k = last();
    HOST_TRY(k);
    if (*k) {
        setCurrent(std::move(**k), n);
        return {};
    }
    has = false;
    return {};
}

Cursor::Cursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

Cursor Cursor::copy() const { return Cursor(std::make_unique<Impl>(*impl_)); }

// The cursor starts on the first record; an empty table opens too, with no current record.
Result<Cursor> Cursor::open(const fs::path& tableFile) {
    Structure s;
    auto taken = tablefile::takeTable(tableFile, &s);
    HOST_TRY(taken);
    std::unique_ptr<Connection> c = std::move(taken).value();
    Cursor cursor(std::make_unique<Impl>(std::move(c), std::move(s), tableFile));
    cursor.home();
    return cursor;
}

const Structure& Cursor::structure() const { return impl_->s; }
const fs::path& Cursor::path() const { return impl_->path; }
const std::vector<Value>& Cursor::filter() const { return impl_->filter; }

// Limits the view to records whose first key fields equal the given values; an empty list shows
// the whole table. All values are converted before anything is changed, so a refused filter leaves
// the cursor as it was.
Result<> Cursor::setFilter(const std::vector<Value>& leadingKeyValues) {
    Impl& m = *impl_;
    if (leadingKeyValues.size() > m.layout.keyFields.size())
        return fail("the table has " + std::to_string(m.layout.keyFields.size()) + " key fields; the filter gives " +
                    std::to_string(leadingKeyValues.size()) + " values");
    std::vector<Value> values;
    for (std::size_t i = 0; i < leadingKeyValues.size(); ++i) {
        const FieldDef& f = m.s.fields[m.layout.keyFields[i]];
        auto v = coerceTo(f, leadingKeyValues[i]);
        if (!v)
            return fail("the filter value \"" + plainText(leadingKeyValues[i]) + "\" does not fit the field " + f.name);
        values.push_back(std::move(*v));
    }
    m.filter = std::move(values);
    m.buildSql();
    m.count.reset();
    m.window.clear();
    m.has = false;
    m.recNo.reset();
    home();
    return {};
}

// Counts once and keeps the number until a write by another handle, or a new filter, drops it. An
// unreadable table gives 0, just as an empty one does.
long Cursor::nRecords() const {
    Impl& m = *impl_;
    if (!m.sync()) return 0;
    if (!m.count) {
        auto n = m.countAll();
        if (!n) return 0;
        m.count = *n;
    }
    return *m.count;
}

bool Cursor::hasRecord() const {
    return impl_->sync().ok() && impl_->has;
}

// Numbers start at 1; 0 means there is no current record or its number can't be found. Moves may
// leave the number open, and it is then worked out here and kept.
long Cursor::recNo() const {
    Impl& m = *impl_;
    if (!m.sync() || !m.has) return 0;
    if (!m.recNo) {
        auto n = m.numberOf(m.cur);
        if (!n) return 0;
        m.recNo = *n;
    }
    return m.recNo.value_or(0);
}

bool Cursor::home() {
    Impl& m = *impl_;
    if (!m.sync()) return false;
    auto k = m.first();
    if (!k || !*k) return false;
    m.setCurrent(std::move(**k), 1);
    return true;
}

bool Cursor::end() {
    Impl& m = *impl_;
    if (!m.sync()) return false;
    auto k = m.last();
    if (!k || !*k) return false;
    // The last record's number is the count, if that is known; otherwise it stays open rather than
    // costing a count now.
    m.setCurrent(std::move(**k), m.count);
    return true;
}

// At the end of the view it gives false and the cursor stays on the last record.
bool Cursor::next() {
    Impl& m = *impl_;
    if (!m.sync() || !m.has) return false;
    std::optional<long> n = m.recNo ? std::optional<long>(*m.recNo + 1) : std::nullopt;
    // The next record from the rows read last, when the current one is
    // among them; else a page read ahead from the current key.
    const long i = m.windowRow();
    if (i >= 0 && i + 1 < m.window.size()) {
        m.has = true;
        m.window.rows.keyInto(i + 1, m.cur);
        m.recNo = n;
        m.at = i + 1;
        return true;
    }
    // A first page has 16 rows, the following ones 32, 64 and so on up to 1024. A window that
    // wasn't read ahead starts again at 16.
    const long rows =
        m.window.ahead ? std::clamp(2 * m.window.size(), kAheadRows, kWindowRows) : kAheadRows;
    OrderKey from = m.cur;
    // A scan's read ahead takes the fields the scan read from the rows
    // before; one it reads later makes the rest of the rows be read again.
    std::vector<int> fields;
    if (m.window.ahead && !m.window.empty()) fields = m.window.rows.fieldsRead();
    // A scan that has read no field so far gets pages of keys alone. Where all fields were read,
    // the ordinary page statement serves.
    const bool some = m.window.ahead && !m.window.empty() && fields.size() < m.s.fields.size() &&
                      m.sql->fieldPages.size() < kFieldSets;
    if (!m.readWindow(Impl::From::AfterKey, &from, n.value_or(0), rows, some ? &fields : nullptr)) return false;
    m.window.ahead = true;
    m.window.numbered = n.has_value();
    if (m.window.empty()) return false;
    m.window.rows.keyInto(0, m.cur);
    m.recNo = n;
    m.at = 0;
    return true;
}

// Each step back is a statement of its own, with no reading ahead. On the first record it gives
// false and stays there.
bool Cursor::prior() {
    Impl& m = *impl_;
    if (!m.sync() || !m.has) return false;
    auto k = m.before(m.cur);
    if (!k || !*k) return false;
    std::optional<long> n = m.recNo ? std::optional<long>(*m.recNo - 1) : std::nullopt;
    m.setCurrent(std::move(**k), n);
    return true;
}

// Tries the cheap ways first: the window or a page ahead for a short step forward, then a record
// noted by another cursor, then keyAt. When it gives false, the current record is unchanged.
bool Cursor::moveToRecNo(long n) {
    Impl& m = *impl_;
    if (!m.sync()) return false;
    if (m.has && m.recNo && n > *m.recNo && n - *m.recNo <= kStepRows) {
        // A page on (PageDown): the rows gone over are the ones shown next.
        if (m.window.holds(n, 1)) {
            m.setCurrent(m.window.rows.key(n - m.window.first), n);
            return true;
        }
        // Read ahead of the page, as next() does: paging on costs a statement
        // every few pages, not one a page.
        const long from = *m.recNo;
        // Going from record 1 to 21 reads 80 rows, records 2 to 81, and the next read after those
        // takes 160. The lower bound of the clamp makes sure that the target is within the rows
        // asked for.
        const long ahead = m.window.ahead ? 2 * m.window.size() : 4 * (n - from);
        const long rows = std::clamp(ahead, n - from, kWindowRows);
        OrderKey k = m.cur;
        if (!m.readWindow(Impl::From::AfterKey, &k, from + 1, rows) || !m.window.holds(n, 1)) return false;
        m.window.ahead = true;
        m.setCurrent(m.window.rows.key(n - m.window.first), n);
        return true;
    }
    // The record another cursor of the view found by key and numbered (the
    // list a type-ahead moves), with its values.
    if (PositionSamples* p = m.knownPositions())
        if (const PositionSamples::Noted* noted = p->noted(n)) {
            // The position has to be set first, as keepRecord files the values under the current
            // key and number.
            m.setCurrent(noted->key, n);
            m.keepRecord(noted->record);
            return true;
        }
    auto k = m.keyAt(n);
    if (!k || !*k) return false;
    m.setCurrent(std::move(**k), n);
    return true;
}

// Goes to the record another cursor is on. Both must have the same key layout and the same file,
// perhaps under another spelling of its path, and the record must pass this cursor's own filter.
bool Cursor::moveTo(const Cursor& other) {
    Impl& m = *impl_;
    if (!m.sync() || !other.impl_->sync()) return false;
    const Impl& o = *other.impl_;
    if (!o.has || o.layout.keyed != m.layout.keyed || o.layout.keyFields != m.layout.keyFields) return false;
    std::error_code ec;
    if (o.path != m.path && !fs::equivalent(o.path, m.path, ec)) return false;
    auto k = m.find(o.cur);
    if (!k || !*k) return false;
    // A record number holds only within one view at one state of the data, so it is taken over
    // only when filter and stamp agree.
    m.setCurrent(std::move(**k), o.filter == m.filter && o.seen == m.seen ? o.recNo : std::nullopt);
    return true;
}

// Gives nothing both for no record and for a failed read; readRecord tells the two apart.
std::optional<Record> Cursor::record() const { return readRecord().valueOr(std::nullopt); }

Result<std::optional<Record>> Cursor::readRecord() const {
    using Found = std::optional<Record>;
    Impl& m = *impl_;
    HOST_TRY(m.sync());
    if (!m.has) return Found();
    // A page read for some fields only can't supply a whole record, so the record is then read by
    // its key.
    if (long i = m.windowRow(); i >= 0 && m.window.rows.complete()) return Found(m.window.rows.record(i));
    auto statement = m.conn->prepare(m.sql->record);
    if (!statement) return m.readFailed(statement.failure());
    Stmt& q = *statement;
    m.bindIdentity(q, 1, m.cur);
    auto row = q.step();
    if (!row) return m.readFailed(row.failure());
    // The record was deleted behind this cursor's key; that counts as no record, not as an error.
    if (!*row) return Found();
    m.window.clear();
    m.window.first = m.recNo.value_or(0);
    m.window.numbered = m.recNo.has_value();
    m.window.rows.add(m.cur, q, 0);
    m.at = 0;
    return Found(m.window.rows.record(0));
}

// Served from the window where possible. If a scan's page left the field out, the rest of the page
// is read again with all fields, so the rows after this one have it too. An empty Value stands for
// no record or a failed read.
Value Cursor::fieldValue(int field) const {
    Impl& m = *impl_;
    if (!m.sync()) return Value();
    if (long i = m.windowRow(); i >= 0) {
        if (m.window.rows.has(field)) return m.window.rows.field(i, field);
        if (m.rereadWindow() && m.at >= 0) return m.window.rows.field(m.at, field);
    }
    auto r = record();
    return r ? (*r)[field] : Value();
}

// Gives up to `count` records from number `fromRecNo` on, fewer at the end of the view and none
// past it. The current record doesn't change, though the window may be replaced.
Result<std::vector<Record>> Cursor::records(long fromRecNo, long count) const {
    Impl& m = *impl_;
    HOST_TRY(m.sync());
    std::vector<Record> out;
    if (fromRecNo < 1 || count <= 0) return out;
    // With 100 records, asking for 20 from number 95 leaves 6. While the count is unknown, the
    // read itself finds the end.
    if (m.count) count = std::min(count, *m.count - fromRecNo + 1);
    if (count <= 0) return out;
    // Needs a window that reaches `fromRecNo`; it stops at the window's last row, which may come
    // before `count` is met.
    auto copy = [&] {
        const long at = fromRecNo - m.window.first;
        const long n = std::min(count, m.window.last() - fromRecNo + 1);
        out.reserve(static_cast<std::size_t>(std::max(0L, n)));
        for (long i = at; i < at + n; ++i) out.push_back(m.window.rows.record(i));
        return out;
    };
    if (m.window.holds(fromRecNo, count) && m.window.rows.complete()) return copy();
    if (count > kWindowRows) {
        // A long read (a report, a copy): straight through, not kept.
        std::optional<OrderKey> start;
        if (fromRecNo > 1) {
            auto k = m.keyAt(fromRecNo);
            HOST_TRY(k);
            if (!*k) return out;
            start = std::move(*k);
        }
        auto statement = m.conn->prepare(start ? m.sql->fieldsFrom : m.sql->fieldsFirst);
        if (!statement) return m.readFailed(statement.failure());
        Stmt& q = *statement;
        int i = m.bindFilter(q, 1);
        if (start) i = bindStoredKey(q, i, *start);
        q.bindInt(i, count);
        // `count` may be far beyond what the table holds, so the room taken in advance is capped
        // at 65536 records.
        out.reserve(static_cast<std::size_t>(std::min(count, 64 * kWindowRows)));
        Result<bool> row = false;
        while ((row = q.step()) && *row) out.push_back(tablefile::readRecord(q, 0, m.s));
        if (!row) return m.readFailed(row.failure());
        return out;
    }
    // A view's page: read into the window, from the record before it when
    // the window ends there.
    if (m.window.numbered && !m.window.empty() && m.window.last() == fromRecNo - 1) {
        // A copy of the key, since readWindow clears the rows it comes from. Going on from it
        // saves the search by number that keyAt would make.
        OrderKey k = m.window.rows.key(m.window.size() - 1);
        HOST_TRY(m.readWindow(Impl::From::AfterKey, &k, fromRecNo, count));
    } else if (fromRecNo == 1) {
        HOST_TRY(m.readWindow(Impl::From::Start, nullptr, 1, count));
    } else {
        auto start = m.keyAt(fromRecNo);
        HOST_TRY(start);
        if (!*start) return out;
        HOST_TRY(m.readWindow(Impl::From::Key, &**start, fromRecNo, count));
    }
    if (m.window.empty()) return out;
    return copy();
}


// Copies of a cursor share this connection, so a change to its settings reaches them too.
Connection& Cursor::connection() { return *impl_->conn; }

}  // namespace host::data
