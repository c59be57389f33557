// Table: the operations on a whole SQLite table file (open, create, index,
// empty, count), each write one transaction with bound values.
#include "host/data/table.h"

#include "host/data/connection.h"
#include "host/data/table_file.h"

namespace host::data {

namespace fs = std::filesystem;

Table::Table(std::unique_ptr<Connection> c, Structure s, fs::path p)
    : conn_(std::move(c)), structure_(std::move(s)), path_(std::move(p)) {}

Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

const Structure& Table::structure() const { return structure_; }
const fs::path& Table::path() const { return path_; }
Connection& Table::connection() { return *conn_; }

Result<Table> Table::open(const fs::path& file) {
    Structure s;
    auto c = tablefile::openTable(file, &s);
    HOST_TRY(c);
    return Table(std::move(c).value(), std::move(s), file);
}

Result<Table> Table::create(const fs::path& file, const std::vector<FieldDef>& fields) {
    Structure s{fields, {}};
    HOST_TRY(tablefile::checkStructure(s));
    std::error_code ec;
    // A file of 0 bytes is a creation cut short: made anew, like a missing one.
    if (!fs::exists(file, ec) || tablefile::isUnfinishedTable(file)) {
        fs::path parent = file.parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec)) return fail("there is no folder " + parent.string());
        auto made = tablefile::createTable(file, s);
        if (!made) return fail("cannot create the table " + file.string() + ": " + made.reason());
        return Table(std::move(made).value(), std::move(s), file);
    }
    // Only a table is replaced; any other file stays as it is.
    auto table = tablefile::openTable(file, nullptr);
    if (!table) return fail(table.reason() + "; it is not replaced");
    std::unique_ptr<Connection> c = std::move(table).value();
    Result<> written;
    {
        Transaction tx(*c);
        written = tx.begun();
        if (written) written = tablefile::writeSchema(*c, s);
        if (written) written = tx.commit();
    }
    if (!written) {
        c.reset();
        return fail("cannot create the table " + file.string() + ": " + written.reason());
    }
    return Table(std::move(c), std::move(s), file);
}

Result<> Table::index(const std::vector<std::string>& keyFields) {
    std::vector<int> key;
    Structure next = structure_;
    next.key.clear();
    for (const auto& name : keyFields) {
        auto idx = structure_.fieldIndex(name);
        if (!idx) return fail("the table has no field " + name);
        key.push_back(*idx);
        next.key.push_back(structure_.fields[*idx].name);
    }
    HOST_TRY(tablefile::checkStructure(next));
    if (next.key == structure_.key) return {};  // already so: nothing to write

    Transaction tx(*conn_);
    HOST_TRY(tx.begun());
    HOST_TRY(tablefile::rebuildForKey(*conn_, structure_, key));
    HOST_TRY(tx.commit());
    structure_ = std::move(next);
    return {};
}

namespace {

// The connection's secure deletion (0 off, 1 on, 2 fast).
int secureDelete(Connection& c) {
    auto q = c.prepare("PRAGMA secure_delete");
    if (!q) return 1;
    auto row = q->step();
    return row && *row ? static_cast<int>(q->integer(0)) : 1;
}

}  // namespace

// Emptying frees every page of the table. Deleting securely would overwrite
// each with zeros, and so first copy the whole table to the journal and then
// write it once more, before the next records are written over the same
// pages: an Empty that costs two writes of the table. Fast secure deletion
// clears what stays in use and leaves the freed pages for the next records
// the table takes. The connection's own setting holds again afterwards.
Result<> Table::empty() {
    // An empty table is left as it is: nothing written, nothing synced (the
    // file list is emptied at every start and at every listing).
    {
        auto any = conn_->prepare("SELECT 1 FROM records LIMIT 1");
        HOST_TRY(any);
        auto row = any->step();
        HOST_TRY(row);
        if (!*row) return {};
    }
    const int secure = secureDelete(*conn_);
    if (secure == 1) HOST_TRY(conn_->exec("PRAGMA secure_delete = FAST"));
    Result<> emptied;
    {
        Transaction tx(*conn_);
        emptied = tx.begun();
        if (emptied) emptied = conn_->exec("DELETE FROM records");
        if (emptied) emptied = tx.commit();
    }
    if (secure == 1) conn_->exec("PRAGMA secure_delete = ON").discard();
    return emptied;
}

long Table::nRecords() const {
    auto q = conn_->prepare("SELECT count(*) FROM records");
    if (!q) return 0;
    auto row = q->step();
    return row && *row ? static_cast<long>(q->integer(0)) : 0;
}

unsigned long changeStamp(const fs::path& tableFile) { return stampCounterFor(tableFile)->load(); }

ChangeWatch::ChangeWatch(const fs::path& tableFile) : counter_(stampCounterFor(tableFile)) {}

unsigned long ChangeWatch::stamp() const { return counter_->load(); }

}  // namespace host::data
