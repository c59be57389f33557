// RAII wrappers around SQLite for the table files: a connection with the
// host's text collation and a busy timeout, one use of a prepared statement
// at a time (reset when the use ends, so no read stays open between calls),
// and transactions that roll back unless committed. Every committed write
// bumps the process-wide change stamp of the file.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/core/result.h"

namespace host::data {

// The name of the collation that alpha columns use: letter case folded
// first (host::foldCase), then the exact bytes. Two texts are equal under it
// only when their bytes are equal.
inline constexpr const char* kHostCollation = "host";

// Bounds of a folded-prefix range under the host collation. "\xFE" + p sorts
// just before every text whose folded form starts with (or follows) the
// folded prefix p; "\xFF" + p sorts just after every text whose folded form
// starts with p. Neither byte occurs in UTF-8, so no stored text is a bound.
std::string foldedRangeLow(std::string_view foldedPrefix);
std::string foldedRangeHigh(std::string_view foldedPrefix);

// The host collation as a plain comparison (<0, 0, >0).
int hostCompare(std::string_view a, std::string_view b);

// Appends host::foldCase(s) to `out` (quickly for ASCII text). Sorting by
// the folded text, then by the exact text, is the host collation's order.
void appendFolded(std::string& out, std::string_view s);

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// One use of a prepared statement. Binding indexes are 1-based, columns
// 0-based. The statement is reset and its bindings cleared when the use ends.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3_stmt* borrowed, bool* inUse);
    explicit Stmt(std::unique_ptr<sqlite3_stmt, StmtFinalizer> owned);
    Stmt(Stmt&& o) noexcept;
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();

    explicit operator bool() const { return s_ != nullptr; }
    sqlite3_stmt* raw() const { return s_; }

    void bindNull(int i) { sqlite3_bind_null(s_, i); }
    void bindInt(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void bindDouble(int i, double v) { sqlite3_bind_double(s_, i, v); }
    void bindText(int i, std::string_view v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    // Binds without a copy: the text must stay until the statement is reset.
    void bindTextNoCopy(int i, std::string_view v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }

    // One step: true when it gave a row, false when it is done; otherwise a
    // failure with SQLite's message and extended code, taken at this call.
    Result<bool> step();

    int type(int col) const { return sqlite3_column_type(s_, col); }
    std::int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
    double real(int col) const { return sqlite3_column_double(s_, col); }
    std::string_view text(int col) const;

    void reset();

private:
    void release();
    sqlite3_stmt* s_ = nullptr;
    bool* inUse_ = nullptr;
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> owned_;
};

// A counter per canonical file path, shared by every handle of the process.
using StampCounter = std::atomic<unsigned long>;
std::shared_ptr<StampCounter> stampCounterFor(const std::filesystem::path& file);

class Connection {
    struct Key {};

public:
    enum class Mode { Existing, CreateIfMissing };

    // Opens (never creates, in Mode::Existing) a database file. Nothing is
    // written by opening.
    static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file, Mode mode);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* db() const { return db_.get(); }
    const std::filesystem::path& path() const { return path_; }

    // A use of the statement for this SQL, prepared once per connection and
    // kept; when it does not prepare, a failure with SQLite's message.
    Result<Stmt> prepare(const std::string& sql);
    // Runs SQL without results (DDL, pragmas); a failure carries SQLite's
    // message and extended code.
    Result<> exec(const std::string& sql);

    // The layout version of the table file it opened (table_file.h); 0 for
    // any other database.
    int tableFormat() const { return tableFormat_; }
    void setTableFormat(int format) { tableFormat_ = format; }

    unsigned long stamp() const { return stamp_->load(std::memory_order_relaxed); }
    void bumpStamp() { stamp_->fetch_add(1, std::memory_order_relaxed); }
    // SQLite's data version of the file on this connection: it moves when
    // another connection (another program's, or another handle's of this
    // program) commits a write, not with this connection's own.
    Result<std::int64_t> dataVersion();

    // Only open() makes connections.
    Connection(Key, std::unique_ptr<sqlite3, DbCloser> db, std::filesystem::path p);

private:
    friend class Transaction;

    struct Cached {
        std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt;
        bool inUse = false;
    };
    std::unique_ptr<sqlite3, DbCloser> db_;
    std::filesystem::path path_;
    std::shared_ptr<StampCounter> stamp_;
    std::unordered_map<std::string, Cached> cache_;
    int tableFormat_ = 0;
    int depth_ = 0;      // open transactions, outermost first
    int savepoints_ = 0;  // names the nested ones
    bool wrote_ = false;  // the outermost transaction committed something
};

// A write transaction. The outermost one is BEGIN IMMEDIATE ... COMMIT;
// nested ones are savepoints. Destroyed without commit() it rolls back.
class Transaction {
public:
    explicit Transaction(Connection& c);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // Whether the transaction began, with the reason when it did not.
    Result<> begun() const;
    Result<> commit();

private:
    void rollback();
    Connection& c_;
    Result<> begun_;
    bool done_ = false;
    bool outer_ = false;
    std::string name_;
};

}  // namespace host::data
