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

std::optional<Table> Table::open(const fs::path& file, std::string* reason) {
    Structure s;
    auto c = tablefile::openTable(file, &s, reason);
    if (!c) return std::nullopt;
    return Table(std::move(c), std::move(s), file);
}

std::optional<Table> Table::create(const fs::path& file, const std::vector<FieldDef>& fields, std::string* reason) {
    Structure s{fields, {}};
    if (auto bad = tablefile::checkStructure(s)) {
        if (reason) *reason = *bad;
        return std::nullopt;
    }
    std::error_code ec;
    std::string why;
    // A file of 0 bytes is a creation cut short: made anew, like a missing one.
    if (!fs::exists(file, ec) || tablefile::isUnfinishedTable(file)) {
        fs::path parent = file.parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec)) {
            if (reason) *reason = "there is no folder " + parent.string();
            return std::nullopt;
        }
        auto c = tablefile::createTable(file, s, &why);
        if (!c) {
            if (reason) *reason = "cannot create the table " + file.string() + ": " + why;
            return std::nullopt;
        }
        return Table(std::move(c), std::move(s), file);
    }
    // Only a table is replaced; any other file stays as it is.
    auto c = tablefile::openTable(file, nullptr, &why);
    if (!c) {
        if (reason) *reason = why + "; it is not replaced";
        return std::nullopt;
    }
    bool ok = false;
    {
        Transaction tx(*c);
        ok = tx.ok() && tablefile::writeSchema(*c, s, &why) && tx.commit(&why);
        if (!tx.ok()) why = tx.error();
    }
    if (!ok) {
        if (reason) *reason = "cannot create the table " + file.string() + ": " + why;
        return std::nullopt;
    }
    return Table(std::move(c), std::move(s), file);
}

bool Table::index(const std::vector<std::string>& keyFields, std::string* reason) {
    std::vector<int> key;
    Structure next = structure_;
    next.key.clear();
    for (const auto& name : keyFields) {
        auto idx = structure_.fieldIndex(name);
        if (!idx) {
            if (reason) *reason = "the table has no field " + name;
            return false;
        }
        key.push_back(*idx);
        next.key.push_back(structure_.fields[*idx].name);
    }
    if (auto bad = tablefile::checkStructure(next)) {
        if (reason) *reason = *bad;
        return false;
    }
    if (next.key == structure_.key) return true;  // already so: nothing to write

    Transaction tx(*conn_);
    if (!tx.ok()) {
        if (reason) *reason = tx.error();
        return false;
    }
    if (!tablefile::rebuildForKey(*conn_, structure_, key, reason) || !tx.commit(reason)) return false;
    structure_ = std::move(next);
    return true;
}

bool Table::empty(std::string* reason) {
    Transaction tx(*conn_);
    if (!tx.ok()) {
        if (reason) *reason = tx.error();
        return false;
    }
    if (!conn_->exec("DELETE FROM records", reason)) return false;
    return tx.commit(reason);
}

long Table::nRecords() const {
    Stmt q = conn_->prepare("SELECT count(*) FROM records");
    if (!q || !q.row()) return 0;
    return static_cast<long>(q.integer(0));
}

unsigned long changeStamp(const fs::path& tableFile) { return stampCounterFor(tableFile)->load(); }

ChangeWatch::ChangeWatch(const fs::path& tableFile) : counter_(stampCounterFor(tableFile)) {}

unsigned long ChangeWatch::stamp() const { return counter_->load(); }

}  // namespace host::data
