// The program's connections to PostgreSQL servers, through libpq: one per
// server URI (so one per alias), opened at its first use and closed at exit.
// The host adds connect_timeout=5 unless the URI sets it, speaks UTF-8 and
// reads times in UTC. After a failed connection the server answers "not
// reachable" at once for 30 seconds, so that listings and searches along
// the directory entries do not wait for it again. A connection found lost
// before a statement is sent is opened again once; nothing else is retried.
// libpq's own password file (~/.pgpass) and environment (PGPASSWORD,
// PGSERVICE, PGSSLMODE...) apply as for the server's own tools.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"

struct pg_conn;
struct pg_result;

namespace host::data::server {

// The rows (or the count) a statement gave; every value as the server's text.
class Rows {
public:
    Rows() = default;
    explicit Rows(pg_result* r);
    int count() const;
    int columns() const;
    bool isNull(int row, int col) const;
    std::string text(int row, int col) const;
    // The rows a write touched (or MOVE passed), from the command's tag.
    long affected() const;

private:
    struct Clear {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, Clear> r_;
};

// A statement parameter: its text, or nullopt for NULL.
using Param = std::optional<std::string>;

class Link {
public:
    // The connection to the server of `uri`: the open one, or a new one. A
    // failure says why in libpq's words; within 30 s of a failure it comes
    // at once, with the same reason.
    static Result<Link*> of(const std::string& uri);

    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Runs one statement (parameters bound, never spliced) in a transaction
    // of its own unless one is open. A refusal carries the server's message
    // (a unique key taken has the kind KeyViolation). `writes`: the statement
    // changes data, so a connection lost after it was sent leaves its
    // outcome unknown, and the failure says so.
    Result<Rows> run(const std::string& sql, const std::vector<Param>& params = {}, bool writes = false);
    // Runs several statements given as one text (no parameters); the rows
    // are those of the last one.
    Result<Rows> runScript(const std::string& sql, bool writes = false);
    // Runs one statement that reads, handing its rows to `row` one at a
    // time as the server sends them (memory does not grow with them; the
    // server may read in parallel, which a cursor does not). Stops, and the
    // statement is cancelled, at row's first failure; nothing is sent again.
    Result<> stream(const std::string& sql, const std::vector<Param>& params,
                    const std::function<Result<>(const Rows&)>& row);

    // A name or a text quoted for SQL as libpq quotes them.
    std::string ident(const std::string& name) const;
    std::string literal(const std::string& text) const;

    const std::string& uri() const { return uri_; }
    // Moves each time the connection is opened (anew): what the server held
    // for the last one (a handle's cursor) is gone.
    unsigned long generation() const { return generation_; }
    // Whether the connection is open now (nothing is tried to open it).
    bool isOpen() const;
    // Whether a transaction begun by a statement of this program is open.
    bool inTransaction() const;

    // The server was found lost while reading: whether that was said to the
    // user already (a view says so once).
    bool lossShown = false;

private:
    explicit Link(std::string uri) : uri_(std::move(uri)) {}
    Result<> ensureOpen();
    Result<Rows> finish(pg_result* r, bool writes);
    Result<Rows> attempt(bool writes, const std::function<bool()>& send);
    // The answer to the statement sent, watched by the innermost guard.
    pg_result* await(std::optional<std::string>* cancelledWhy);
    void waitWhileBusy(std::optional<std::string>* cancelledWhy);
    void cancelOnServer();
    std::string uri_;
    pg_conn* conn_ = nullptr;
    unsigned long generation_ = 0;
};

// While one lives, every statement sent to a server is watched: when
// `stop` gives a reason (a script's time ran out, the user chose Stop), the
// statement is cancelled on the server and fails with that reason (kind
// Cancelled); a cancelled write is not made. Guards nest; the innermost
// one watches.
class StatementGuard {
public:
    explicit StatementGuard(std::function<std::optional<std::string>()> stop);
    ~StatementGuard();
    StatementGuard(const StatementGuard&) = delete;
    StatementGuard& operator=(const StatementGuard&) = delete;

private:
    std::function<std::optional<std::string>()> stop_;
    StatementGuard* outer_;
    friend class Link;
};

// Drops the memory of failed connections (tests that start a server after
// a failure use it; the program itself waits the 30 s).
void forgetFailures();
// Closes every connection (at exit; also after a test's server stopped).
void closeAll();

inline constexpr std::chrono::seconds kUnreachableMemory{30};

}  // namespace host::data::server
