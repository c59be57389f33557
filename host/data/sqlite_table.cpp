#include "host/data/sqlite_table.h"

#include "host/data/connection.h"

namespace host::data {

Result<std::unique_ptr<SqliteTable>> SqliteTable::open(const std::filesystem::path& file) {
    std::string why;
    auto c = Cursor::open(file, &why);
    if (!c) return fail(why);
    return std::unique_ptr<SqliteTable>(new SqliteTable(std::move(*c)));
}

Result<> SqliteTable::setFilter(const std::vector<Value>& leadingKeyValues) {
    std::string why;
    if (!cursor_.setFilter(leadingKeyValues, &why)) return fail(why);
    return {};
}

bool SqliteTable::moveTo(const TableAccess& other) {
    const auto* o = dynamic_cast<const SqliteTable*>(&other);
    return o && cursor_.moveTo(o->cursor_);
}

Result<> SqliteTable::empty() {
    std::string why;
    auto t = Table::open(path(), &why);
    if (!t || !t->empty(&why)) return fail(why);
    cursor_.home();
    return {};
}

Result<> SqliteTable::index(const std::vector<std::string>& keyFields) {
    std::string why;
    auto t = Table::open(path(), &why);
    if (!t || !t->index(keyFields, &why)) return fail(why);
    // A cursor reads the table by the structure it opened with: open anew.
    auto c = Cursor::open(path(), &why);
    if (!c) return fail(why);
    cursor_ = std::move(*c);
    return {};
}

Result<> SqliteTable::transaction(const std::function<Result<>()>& work) {
    Connection& conn = cursor_.connection();
    Transaction tx(conn);
    if (!tx.ok()) return fail(tx.error());
    Result<> r = work();
    if (!r) {
        conn.bumpStamp();  // handles that saw the rolled-back writes read again
        return r;
    }
    std::string why;
    if (!tx.commit(&why)) {
        conn.bumpStamp();
        return fail(why);
    }
    return {};
}

Result<std::unique_ptr<TableAccess>> SqliteTable::reopen() const {
    // A copy of the cursor: the same connection, view and record, no open.
    return std::unique_ptr<TableAccess>(new SqliteTable(cursor_.copy()));
}

}  // namespace host::data
