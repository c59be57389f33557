// The host's own SQLite tables behind the table interface: each call goes to
// Cursor or Table as it is; this file only translates.
#include "host/data/sqlite_table.h"

#include "host/data/connection.h"

namespace host::data {

namespace {

// Whether `names` are the key fields of `s`, in order (names as the host
// compares them).
bool sameFields(const Structure& s, const std::vector<std::string>& names) {
    if (s.key.size() != names.size()) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto at = s.fieldIndex(names[i]);
        if (!at || s.fields[*at].name != s.key[i]) return false;
    }
    return true;
}

}  // namespace

Result<std::unique_ptr<SqliteTable>> SqliteTable::open(const std::filesystem::path& file) {
    auto c = Cursor::open(file);
    HOST_TRY(c);
    return std::unique_ptr<SqliteTable>(new SqliteTable(std::move(c).value()));
}

Result<> SqliteTable::setFilter(const std::vector<Value>& leadingKeyValues) {
    return cursor_.setFilter(leadingKeyValues);
}

bool SqliteTable::moveTo(const TableAccess& other) {
    const auto* o = dynamic_cast<const SqliteTable*>(&other);
    return o && cursor_.moveTo(o->cursor_);
}

Result<> SqliteTable::empty() {
    // Nothing to empty, as the file says now: no second connection to open.
    {
        auto any = cursor_.connection().prepare("SELECT 1 FROM records LIMIT 1");
        HOST_TRY(any);
        auto row = any->step();
        HOST_TRY(row);
        if (!*row) {
            cursor_.home();
            return {};
        }
    }
    auto t = Table::open(path());
    HOST_TRY(t);
    HOST_TRY(t->empty());
    cursor_.home();
    return {};
}

Result<> SqliteTable::index(const std::vector<std::string>& keyFields) {
    // The key this handle read is the one asked for (as at every start):
    // nothing to write, no second connection to open.
    if (sameFields(cursor_.structure(), keyFields)) return {};
    auto t = Table::open(path());
    HOST_TRY(t);
    const std::vector<std::string> keyBefore = t->structure().key;
    HOST_TRY(t->index(keyFields));
    // The key was so already (as at every start): nothing changed, and the
    // cursor reads on as it is.
    if (t->structure().key == keyBefore && cursor_.structure().key == keyBefore) return {};
    // A cursor reads the table by the structure it opened with: open anew.
    auto c = Cursor::open(path());
    HOST_TRY(c);
    cursor_ = std::move(c).value();
    return {};
}

Result<> SqliteTable::transaction(const std::function<Result<>()>& work) {
    Connection& conn = cursor_.connection();
    Transaction tx(conn);
    HOST_TRY(tx.begun());
    Result<> r = work();
    if (!r) {
        conn.bumpStamp();  // handles that saw the rolled-back writes read again
        return r;
    }
    if (auto committed = tx.commit(); !committed) {
        conn.bumpStamp();
        return committed;
    }
    return {};
}

Result<std::unique_ptr<TableAccess>> SqliteTable::reopen() const {
    // A copy of the cursor: the same connection, view and record, no open.
    return std::unique_ptr<TableAccess>(new SqliteTable(cursor_.copy(), watch_));
}

}  // namespace host::data
