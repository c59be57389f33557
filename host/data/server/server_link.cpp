// Connections to PostgreSQL servers by URI, the 30 s memory of a failed one,
// and running statements with the server's message on a refusal.
#include "host/data/server/server_link.h"

#include <libpq-fe.h>
#include <poll.h>

#include <map>
#include <mutex>

#include "host/core/text.h"

namespace host::data::server {

namespace {

using Clock = std::chrono::steady_clock;

// Head of a stack kept through the guards' outer_ pointers: a guard puts itself here when made and
// restores the previous one when destroyed. waitWhileBusy asks only the guard found here.
StatementGuard* innermostGuard = nullptr;

// One failed attempt to connect: ensureOpen repeats the reason without trying again until
// kUnreachableMemory has passed since `at`.
struct Failed {
    Clock::time_point at;
    std::string reason;
};

// Links are held by unique_ptr, so the Link* that Link::of hands out stays valid while other
// servers are added. Both maps are keyed by the exact URI text, so two spellings of one server get
// two connections.
struct Registry {
    std::map<std::string, std::unique_ptr<Link>> links;
    std::map<std::string, Failed> failures;
    ~Registry() { links.clear(); }
};

Registry& registry() {
    static Registry r;
    return r;
}

// libpq's message without its trailing line break, on one line.
std::string oneLine(const char* message) {
    // A null message becomes an empty string.
    std::string m = message ? message : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    std::string out;
    for (char c : m) {
        // Tabs go, line breaks become spaces and runs of spaces shrink to one: "refused\n\tIs the
        // server running?\n" becomes "refused Is the server running?".
        if (c == '\t') continue;
        if (c == '\n') c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    m = std::move(out);
    return m;
}

// Whether the URI's query part sets the option, which must be given in lower case because the URI
// is folded before the comparison. The name is compared only at the start of each '&' part, so
// "?xconnect_timeout=3" does not count as connect_timeout.
bool setsOption(const std::string& uri, const std::string& option) {
    const std::string folded = foldCase(uri);
    const std::size_t q = folded.find('?');
    if (q == std::string::npos) return false;
    const std::string key = option + "=";
    for (std::size_t i = q + 1; i < folded.size();) {
        std::size_t end = folded.find('&', i);
        if (end == std::string::npos) end = folded.size();
        if (folded.compare(i, key.size(), key) == 0) return true;
        i = end + 1;
    }
    return false;
}

}  // namespace

// Takes ownership of the result, which is cleared together with this object.
Rows::Rows(pg_result* r) : r_(r) {}
void Rows::Clear::operator()(pg_result* r) const { PQclear(r); }
int Rows::count() const { return r_ ? PQntuples(r_.get()) : 0; }
int Rows::columns() const { return r_ ? PQnfields(r_.get()) : 0; }
bool Rows::isNull(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
// A NULL reads as an empty string here, so a caller that must tell the two apart asks isNull
// first.
std::string Rows::text(int row, int col) const {
    return std::string(PQgetvalue(r_.get(), row, col), static_cast<std::size_t>(PQgetlength(r_.get(), row, col)));
}
// The tag "MOVE 120" gives 120; a command whose tag has no count gives an empty text and so 0.
long Rows::affected() const {
    const char* n = r_ ? PQcmdTuples(r_.get()) : "";
    return *n ? std::atol(n) : 0;
}

// The Link stays registered even when opening fails, so a later call tries the same object again,
// subject to the failure memory.
Result<Link*> Link::of(const std::string& uri) {
    Registry& reg = registry();
    auto it = reg.links.find(uri);
    if (it == reg.links.end()) it = reg.links.emplace(uri, std::unique_ptr<Link>(new Link(uri))).first;
    HOST_TRY(it->second->ensureOpen());
    return it->second.get();
}

bool Link::isOpen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

// A transaction in which a statement failed still counts as open, since it lasts until it is
// rolled back.
bool Link::inTransaction() const {
    if (!conn_) return false;
    const PGTransactionStatusType s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
}

Link::~Link() {
    if (conn_) PQfinish(conn_);
}

// Called before every statement. An open connection returns at once; otherwise the failure memory
// is asked before the network is touched, and a connection that opens gets a new generation and
// the session's settings.
Result<> Link::ensureOpen() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return {};
    Registry& reg = registry();
    if (auto f = reg.failures.find(uri_); f != reg.failures.end()) {
        // A failure 10 s old is answered from memory; one 31 s old is forgotten and the server is
        // tried again.
        if (Clock::now() - f->second.at < kUnreachableMemory) return fail(f->second.reason);
        reg.failures.erase(f);
    }
    if (conn_) {
        // Lost since the last statement: opened again, once.
        PQreset(conn_);
    } else {
        // New, or found lost by the last statement (and closed then).
        // Later keywords win: the URI's own connect_timeout stands over the host's.
        const std::string timeout = setsOption(uri_, "connect_timeout") ? "" : "5";
        const char* keys[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
        const char* values[] = {timeout.empty() ? nullptr : timeout.c_str(), "zorbel", uri_.c_str(), nullptr};
        // The last argument lets libpq read the URI out of dbname. When the URI has its own
        // connect_timeout, both arrays start one entry later, which leaves the host's value out
        // and keeps names and values paired.
        conn_ = PQconnectdbParams(timeout.empty() ? keys + 1 : keys, timeout.empty() ? values + 1 : values, 1);
    }
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string why = "the server " + uri_ + " is not reachable: " +
                          (conn_ ? oneLine(PQerrorMessage(conn_)) : std::string("out of memory"));
        // The message was copied into `why` above because it belongs to the connection. With conn_
        // null, the next attempt after the memory runs out makes a new connection instead of
        // resetting this one.
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        reg.failures[uri_] = {Clock::now(), why};
        return fail(std::move(why));
    }
    // Handles compare this number with the one they noted, and so learn that their cursors went
    // with the old connection.
    ++generation_;
    PQsetClientEncoding(conn_, "UTF8");
    // Values travel as text, so their form must not depend on the server's or the user's own
    // settings.
    PGresult* set = PQexec(conn_, "SET TimeZone = 'UTC'; SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'iso_8601'");
    const bool ok = PQresultStatus(set) == PGRES_COMMAND_OK;
    std::string why = ok ? "" : oneLine(PQresultErrorMessage(set));
    PQclear(set);
    if (!ok) return fail("the server " + uri_ + " refused the session's settings: " + why);
    return {};
}

// Turns an answer into rows or a failure and takes ownership of r on every path. A null r means
// that nothing could be sent or nothing came back, and counts as a lost connection.
Result<Rows> Link::finish(pg_result* r, bool writes) {
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return Rows(r);
    Rows keep(r);  // cleared on return
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    // Class 08 (connection exception), the server's shutdown (57P01..03),
    // and an error libpq made itself (it has no SQLSTATE): the server is gone.
    const bool lost = !r || PQstatus(conn_) != CONNECTION_OK || code.empty() || code.rfind("08", 0) == 0 ||
                      code == "57P01" || code == "57P02" || code == "57P03";
    if (lost) {
        // The text has to be copied before PQfinish, which frees the connection that may own it.
        const std::string why = oneLine(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
        // The next statement opens a new connection first (once).
        PQfinish(conn_);
        // The null pointer is also the signal by which attempt recognises a lost connection and
        // decides whether to send a read again.
        conn_ = nullptr;
        return fail(writes ? "the connection to the server was lost after the change was sent, so whether it "
                             "was made is not known (" + why + ")"
                           : "the connection to the server was lost (" + why + ")");
    }
    // The detail follows in brackets, as in: duplicate key value violates unique constraint "k"
    // (Key (id)=(7) already exists.).
    std::string message = oneLine(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)) message += " (" + oneLine(detail) + ")";
    const bool keyTaken = code == "23505";
    return fail("the server refused it: " + message, keyTaken ? FailureKind::KeyViolation : FailureKind::General);
}

// Guards must be destroyed in the reverse order of their making, as scoped objects are, or
// innermostGuard would point to one that is gone.
StatementGuard::StatementGuard(std::function<std::optional<std::string>()> stop)
    : stop_(std::move(stop)), outer_(innermostGuard) {
    innermostGuard = this;
}

StatementGuard::~StatementGuard() { innermostGuard = outer_; }

// The pointers lead into params, which outlives attempt, so a second sending can use them again.
// No types are given, so the server infers each parameter's type from the statement.
Result<Rows> Link::run(const std::string& sql, const std::vector<Param>& params, bool writes) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    return attempt(writes, [&] {
        return PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0) == 1;
    });
}

// PQsendQuery accepts several statements in one text, which PQsendQueryParams does not; in
// exchange it takes no parameters, so values must be quoted into the text with literal.
Result<Rows> Link::runScript(const std::string& sql, bool writes) {
    return attempt(writes, [&] { return PQsendQuery(conn_, sql.c_str()) == 1; });
}

// Goes past attempt, because rows already handed to the caller could not be taken back if the
// statement were sent again.
Result<> Link::stream(const std::string& sql, const std::vector<Param>& params,
                      const std::function<Result<>(const Rows&)>& row) {
    HOST_TRY(ensureOpen());
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr, nullptr,
                          0) != 1)
        return finish(nullptr, false).failure();
    // libpq accepts this only right after sending, before the first result is fetched.
    PQsetSingleRowMode(conn_);
    std::optional<std::string> cancelled;
    Result<> visited;
    PGresult* failed = nullptr;  // the first failure the server gave
    // Runs until PQgetResult gives null, even after a failure or a cancel: the connection takes no
    // new statement before that.
    for (;;) {
        waitWhileBusy(&cancelled);
        PGresult* r = PQgetResult(conn_);
        if (!r) break;
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_SINGLE_TUPLE) {
            Rows one(r);
            // After the callback's first failure, rows still on their way are received and
            // dropped.
            if (visited) {
                visited = row(one);
                if (!visited) cancelOnServer();  // the rest is not wanted
            }
        } else if (s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK || failed) {
            PQclear(r);
        } else {
            failed = r;
        }
    }
    // The callback's failure goes first, since the server's error may be no more than the cancel
    // it caused.
    if (!visited) {
        PQclear(failed);
        return visited;
    }
    // Both are needed: a statement that finished before the cancel reached it has no failure and
    // counts as a success.
    if (failed && cancelled) {
        PQclear(failed);
        return fail("the statement on the server was cancelled: " + *cancelled, FailureKind::Cancelled);
    }
    if (failed) return finish(failed, false).failure();
    return {};
}

// Only asks the server to stop. The statement still ends through PQgetResult, with an error if the
// request came in time or with its normal answer if not.
void Link::cancelOnServer() {
    if (PGcancel* c = PQgetCancel(conn_)) {
        char err[256];
        PQcancel(c, err, sizeof err);
        PQfreeCancel(c);
    }
}

// Returns when PQgetResult can answer without blocking, or when the connection fails.
void Link::waitWhileBusy(std::optional<std::string>* cancelledWhy) {
    while (PQisBusy(conn_)) {
        // The guard is asked until it first gives a reason, so the cancel is sent only once per
        // statement.
        if (!*cancelledWhy && innermostGuard && innermostGuard->stop_) {
            if (auto why = innermostGuard->stop_()) {
                *cancelledWhy = std::move(why);
                cancelOnServer();
            }
        }
        // The wait ends after 50 ms even when the server sends nothing, so that the guard is asked
        // again during a long silent statement.
        pollfd p{PQsocket(conn_), POLLIN, 0};
        ::poll(&p, 1, 50);
        if (!PQconsumeInput(conn_)) break;
    }
}

// Reads every answer of a script and gives the caller one to clear, or null when none came. For
// "MOVE ...; FETCH ..." the rows of FETCH replace the bare count of MOVE.
pg_result* Link::await(std::optional<std::string>* cancelledWhy) {
    // The first failure of the statements sent stands; else the last answer.
    PGresult* kept = nullptr;
    for (;;) {
        waitWhileBusy(cancelledWhy);
        PGresult* r = PQgetResult(conn_);
        if (!r) break;
        const ExecStatusType s = PQresultStatus(r);
        const bool failed = s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK;
        const bool keptFailed = kept && PQresultStatus(kept) != PGRES_COMMAND_OK && PQresultStatus(kept) != PGRES_TUPLES_OK;
        if (keptFailed && !failed) {
            PQclear(r);
            continue;
        }
        if (kept) PQclear(kept);
        kept = r;
    }
    return kept;
}

// The common path of run and runScript: open, send, wait under the guard, judge the answer, and
// repeat a read if the connection was lost.
Result<Rows> Link::attempt(bool writes, const std::function<bool()>& send) {
    HOST_TRY(ensureOpen());
    const unsigned long was = generation_;
    std::optional<std::string> cancelled;
    auto answer = [&]() -> Result<Rows> {
        pg_result* r = send() ? await(&cancelled) : nullptr;
        // A statement that succeeded in spite of the cancel keeps its result, so a write that was
        // made is not reported as cancelled.
        if (cancelled && (!r || (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK))) {
            PQclear(r);
            return fail("the statement on the server was cancelled: " + *cancelled, FailureKind::Cancelled);
        }
        return finish(r, writes);
    };
    auto r = answer();
    // A connection found lost by a read is opened again once and the read
    // sent again (it changed nothing); a write is never sent twice.
    if (!r && !writes && !conn_) {
        HOST_TRY(ensureOpen());
        if (generation_ != was) return answer();
    }
    return r;
}

// libpq quotes according to the connection's encoding, so the link should be open. A name such as
// my"t becomes "my""t". The buffer is libpq's and goes back through PQfreemem.
std::string Link::ident(const std::string& name) const {
    char* q = PQescapeIdentifier(conn_, name.c_str(), name.size());
    std::string out = q ? q : "\"\"";
    PQfreemem(q);
    return out;
}

std::string Link::literal(const std::string& text) const {
    char* q = PQescapeLiteral(conn_, text.c_str(), text.size());
    std::string out = q ? q : "''";
    PQfreemem(q);
    return out;
}

void forgetFailures() { registry().failures.clear(); }

// Destroys the Link objects themselves, so no Link pointer or table handle obtained earlier may be
// used afterwards.
void closeAll() { registry().links.clear(); }

}  // namespace host::data::server
