// The SQLite connection, statement and transaction wrappers the host's tables
// use: collation, busy timeout and page cache set once, every use reset when it ends.
#include "host/data/connection.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "host/core/text.h"
#include "host/data/busy.h"
#include "host/data/file_key.h"

namespace host::data {

namespace {

// The page cache of each connection, in KiB: twice SQLite's default, enough
// to hold every interior page of a table of a million names (a seek then
// reads one leaf page), small enough that the handful of connections the
// program holds open stay within a few MiB each.
constexpr int kPageCacheKiB = 4096;
// The low byte must stay the smaller one: hostCompare compares two bounds by plain bytes, which
// puts every low bound before every high bound.
constexpr unsigned char kLowBound = 0xFE;
constexpr unsigned char kHighBound = 0xFF;

// What SQLite says the call just made on `db` did wrong, with its extended code.
Failure sqliteFailure(sqlite3* db) {
    Failure why;
    why.reason = sqlite3_errmsg(db);
    why.code = sqlite3_extended_errcode(db);
    return why;
}

// SQLite's busy handler: a try every millisecond up to the busy timeout.
// (SQLite's own timeout waits longer and longer between tries, so that a
// program that writes again at once keeps the table from one that waits.)
int waitWhileBusy(void*, int tries) {
    if (tries >= kBusyTimeoutMs) return 0;
    sqlite3_sleep(1);
    return 1;
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// string_view compares chars as unsigned bytes, so non-ASCII UTF-8 sorts after ASCII whether or
// not char is signed.
int compareBytes(std::string_view a, std::string_view b) { return sign(a.compare(b)); }

// foldCase as a byte table for ASCII, taken from foldCase itself so that the
// fast path can never disagree with it. Unusable when foldCase maps an ASCII
// character to anything but one ASCII byte.
struct AsciiFold {
    unsigned char map[128];
    bool usable = true;
};

const AsciiFold& asciiFold() {
    static const AsciiFold table = [] {
        AsciiFold t{};
        for (int c = 0; c < 128; ++c) {
            std::string f = foldCase(std::string(1, static_cast<char>(c)));
            if (f.size() != 1 || static_cast<unsigned char>(f[0]) >= 128) {
                t.usable = false;
                break;
            }
            t.map[c] = static_cast<unsigned char>(f[0]);
        }
        return t;
    }();
    return table;
}

// Sign of foldCase(a) compared with foldCase(b), byte by byte. Folding works
// character by character, so an equal ASCII run can be skipped before
// folding the rest.
int compareFolded(std::string_view a, std::string_view b) {
    const AsciiFold& t = asciiFold();
    if (t.usable) {
        const std::size_t n = std::min(a.size(), b.size());
        std::size_t i = 0;
        for (; i < n; ++i) {
            auto ca = static_cast<unsigned char>(a[i]);
            auto cb = static_cast<unsigned char>(b[i]);
            // Stops at the first position where either side is not ASCII. Everything before it
            // folded equal, so only the remainders need foldCase.
            if ((ca | cb) & 0x80) break;
            if (t.map[ca] != t.map[cb]) return t.map[ca] < t.map[cb] ? -1 : 1;
        }
        // One text is a folded prefix of the other, so the shorter sorts first: "Ab" against "abc"
        // gives -1.
        if (i == n) {
            if (a.size() == b.size()) return 0;
            return a.size() < b.size() ? -1 : 1;
        }
        a.remove_prefix(i);
        b.remove_prefix(i);
    }
    return compareBytes(foldCase(a), foldCase(b));
}

// A range bound against a stored text: the sign of bound <=> text.
int compareBound(unsigned char kind, std::string_view foldedPrefix, std::string_view text) {
    std::string folded = foldCase(text);
    bool startsWith = folded.size() >= foldedPrefix.size() &&
                      std::string_view(folded).substr(0, foldedPrefix.size()) == foldedPrefix;
    // A low bound never equals a text; it goes before an exact match too. With prefix "ab", the
    // folded text "aa" gives 1 (bound after it), while "ab" and "abc" give -1.
    if (kind == kLowBound) return compareBytes(folded, foldedPrefix) < 0 ? 1 : -1;
    // A high bound passes over all texts with the prefix: for "ab" it sorts after "abz" but before
    // "ac". An empty prefix puts it after every text.
    if (startsWith) return 1;
    return compareBytes(foldedPrefix, folded) < 0 ? -1 : 1;
}

bool isBound(std::string_view s) {
    return !s.empty() &&
           (static_cast<unsigned char>(s[0]) == kLowBound || static_cast<unsigned char>(s[0]) == kHighBound);
}

// host_fold(text): the text with letter case folded, for the sort keys of
// the host's own statements (a table keyed anew fills them so).
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // The text is fetched before its byte count, since the fetch may convert the value and change
    // its length. SQL NULL stays NULL.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!p) return sqlite3_result_null(ctx);
    std::string folded;
    appendFolded(folded, std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
    // SQLITE_TRANSIENT makes SQLite take a copy, needed because `folded` ends with this call.
    sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Lengths come from SQLite and the texts need not end in a zero byte. An index using this
// collation is stored in this order, so changing the order would make existing indexes wrong until
// they are rebuilt.
int collate(void*, int la, const void* pa, int lb, const void* pb) {
    std::string_view a(static_cast<const char*>(pa), static_cast<std::size_t>(la));
    std::string_view b(static_cast<const char*>(pb), static_cast<std::size_t>(lb));
    return hostCompare(a, b);
}

}  // namespace

void appendFolded(std::string& out, std::string_view s) {
    const AsciiFold& t = asciiFold();
    if (t.usable) {
        // Only the leading ASCII run goes through the table: of "ABÉ", two bytes are mapped here
        // and the two bytes of É go to foldCase.
        std::size_t i = 0;
        while (i < s.size() && !(static_cast<unsigned char>(s[i]) & 0x80)) ++i;
        const std::size_t at = out.size();
        out.resize(at + i);
        for (std::size_t j = 0; j < i; ++j) out[at + j] = static_cast<char>(t.map[static_cast<unsigned char>(s[j])]);
        if (i == s.size()) return;
        s.remove_prefix(i);
    }
    out += foldCase(s);
}

// The prefix must already be folded, because compareBound folds only the stored text.
std::string foldedRangeLow(std::string_view foldedPrefix) {
    std::string s(1, static_cast<char>(kLowBound));
    s += foldedPrefix;
    return s;
}

std::string foldedRangeHigh(std::string_view foldedPrefix) {
    std::string s(1, static_cast<char>(kHighBound));
    s += foldedPrefix;
    return s;
}

int hostCompare(std::string_view a, std::string_view b) {
    const bool ba = isBound(a), bb = isBound(b);
    if (ba && bb) return compareBytes(a, b);
    if (ba) return compareBound(static_cast<unsigned char>(a[0]), a.substr(1), b);
    if (bb) return -compareBound(static_cast<unsigned char>(b[0]), b.substr(1), a);
    // Texts that differ only in case are ordered by their bytes, so "Abc" comes before "abc" and 0
    // is left for identical bytes.
    if (int c = compareFolded(a, b)) return c;
    return compareBytes(a, b);
}

// ---- Stmt

Stmt::Stmt(sqlite3_stmt* borrowed, bool* inUse) : s_(borrowed), inUse_(inUse) {
    if (inUse_) *inUse_ = true;
}

// s_ is declared before owned_ and so is set first, while `owned` still holds the pointer.
Stmt::Stmt(std::unique_ptr<sqlite3_stmt, StmtFinalizer> owned) : s_(owned.get()), owned_(std::move(owned)) {}

// The source is emptied so that its destructor neither resets the statement nor marks it free
// while the new object uses it.
Stmt::Stmt(Stmt&& o) noexcept : s_(o.s_), inUse_(o.inUse_), owned_(std::move(o.owned_)) {
    o.s_ = nullptr;
    o.inUse_ = nullptr;
}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        release();
        s_ = o.s_;
        inUse_ = o.inUse_;
        owned_ = std::move(o.owned_);
        o.s_ = nullptr;
        o.inUse_ = nullptr;
    }
    return *this;
}

Stmt::~Stmt() { release(); }

// After this every parameter is NULL and must be bound again before the next step.
void Stmt::reset() {
    if (s_) {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
}

// The reset comes before the busy flag is cleared, so the next borrower gets a rewound statement,
// and before owned_ frees what s_ points to.
void Stmt::release() {
    reset();
    if (inUse_) *inUse_ = false;
    inUse_ = nullptr;
    s_ = nullptr;
    owned_.reset();
}

Result<bool> Stmt::step() {
    if (!s_) return fail("the statement did not prepare");
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return sqliteFailure(sqlite3_db_handle(s_));
}

// The view points into SQLite's memory and ends with the next step or reset. NULL and empty text
// both give an empty view; type() tells them apart.
std::string_view Stmt::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    if (!p) return {};
    return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col)));
}

// ---- change stamps

std::shared_ptr<StampCounter> stampCounterFor(const std::filesystem::path& file) {
    // Counters are never removed, so a file closed and reopened goes on from its old stamp.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<StampCounter>> counters;
    const std::string key = fileKey(file);
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = counters[key];
    if (!slot) slot = std::make_shared<StampCounter>(0);
    return slot;
}

// ---- Connection

Connection::Connection(Key, std::unique_ptr<sqlite3, DbCloser> db, std::filesystem::path p)
    : db_(std::move(db)), path_(std::move(p)), stamp_(stampCounterFor(path_)) {}

Connection::~Connection() {
    cache_.clear();  // statements go before the handle
}

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file, Mode mode) {
    std::error_code ec;
    if (mode == Mode::Existing && !std::filesystem::exists(file, ec)) return fail("there is no file " + file.string());
    if (std::filesystem::is_directory(file, ec)) return fail(file.string() + " is a folder, not a table");
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    if (rc != SQLITE_OK)
        return fail("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_handler(raw, waitWhileBusy, nullptr);
    sqlite3_exec(raw, ("PRAGMA cache_size = -" + std::to_string(kPageCacheKiB)).c_str(), nullptr, nullptr, nullptr);
    if (sqlite3_create_collation_v2(raw, kHostCollation, SQLITE_UTF8, nullptr, collate, nullptr) != SQLITE_OK)
        return fail(std::string("cannot register the text collation: ") + sqlite3_errmsg(raw));
    sqlite3_create_function_v2(raw, "host_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                               nullptr, nullptr, nullptr);
    return std::make_unique<Connection>(Key{}, std::move(db), file);
}

Result<Stmt> Connection::prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second.inUse) return Stmt(it->second.stmt.get(), &it->second.inUse);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        Failure why = sqliteFailure(db_.get());
        sqlite3_finalize(raw);
        return why;
    }
    if (!raw) return fail("the statement is empty");
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> owned(raw);
    if (it != cache_.end()) return Stmt(std::move(owned));  // the cached one is busy: a private copy
    auto& slot = cache_[sql];
    slot.stmt = std::move(owned);
    return Stmt(slot.stmt.get(), &slot.inUse);
}

Result<std::int64_t> Connection::dataVersion() {
    auto statement = prepare("PRAGMA data_version");
    if (!statement) return statement.failure();
    auto row = statement->step();
    if (!row) return row.failure();
    if (!*row) return fail("it gave no data version");
    return statement->integer(0);
}

Result<> Connection::exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        Failure why = sqliteFailure(db_.get());
        if (msg) why.reason = msg;
        sqlite3_free(msg);
        return why;
    }
    return {};
}

// ---- Transaction

Transaction::Transaction(Connection& c) : c_(c) {
    outer_ = c_.depth_ == 0;
    if (outer_) {
        begun_ = c_.exec("BEGIN IMMEDIATE");
        // Another program held the table past the busy timeout: say so.
        const int code = begun_ ? 0 : begun_.failure().code & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            Failure busy = begun_.failure();
            busy.reason = std::string(kBusyReason) + ": " + busy.reason;
            busy.kind = FailureKind::Busy;
            begun_ = busy;
        }
    } else {
        name_ = "sp" + std::to_string(++c_.savepoints_);
        begun_ = c_.exec("SAVEPOINT " + name_);
    }
    if (begun_) ++c_.depth_;
    done_ = !begun_;
}

Result<> Transaction::begun() const { return begun_; }

Transaction::~Transaction() {
    if (!done_) rollback();
}

Result<> Transaction::commit() {
    if (done_) {
        if (!begun_) return begun_;
        return fail("the transaction is over");
    }
    Result<> r = outer_ ? c_.exec("COMMIT") : c_.exec("RELEASE " + name_);
    // The rollback also closes the transaction; `r` already holds SQLite's message, which the
    // rollback's own statements would replace on the connection.
    if (!r) {
        rollback();
        return fail("the change could not be saved: " + r.reason());
    }
    done_ = true;
    --c_.depth_;
    // One step per outermost commit, taken after the COMMIT: a cursor seeing the new stamp finds
    // the new rows, and Cursor::Impl::wrote recognises its own write as exactly one more than the
    // stamp it last saw.
    if (outer_) c_.bumpStamp();
    return {};
}

// Must run at most once per begun transaction, as it lowers the depth; its callers reach it only
// while done_ is false.
void Transaction::rollback() {
    done_ = true;
    --c_.depth_;
    if (outer_) {
        // Fails harmlessly when SQLite already rolled back on its own.
        c_.exec("ROLLBACK").discard();
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE then removes
        // it.
        c_.exec("ROLLBACK TO " + name_).discard();
        c_.exec("RELEASE " + name_).discard();
    }
}

}  // namespace host::data
