// Table operations by host name, as programs use them: a Table handle that
// attaches to a table of either kind (table_access.h), builds its key,
// empties it and packs it; creating a table (a ".dbf" name makes a dBASE III
// file).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/data/table_access.h"

namespace host::ui {

class Runtime;

class TableHandle {
public:
    explicit TableHandle(Runtime& rt) : rt_(&rt) {}
    Result<> Attach(const std::string& name);  // ".db" added when the name has no extension
    void UnAttach() { table_.reset(); }
    bool isAttached() const { return table_ != nullptr; }
    // Builds the primary key; refused while a form or table view uses the
    // table, and always for a dBASE table, which has no key.
    Result<> Index(const std::vector<std::string>& keyFields);
    Result<> Empty();
    // Removes a dBASE table's deleted records for good (nothing to do for
    // the host's own tables); refused while the table is in use.
    Result<> Pack();
    data::TableAccess* table() { return table_.get(); }

private:
    Runtime* rt_;
    std::unique_ptr<data::TableAccess> table_;
};

// Creates a table with these fields ("Name", "A40"), in order.
Result<> CreateTable(Runtime& rt, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& fields);
// Empties a table by name (structure and key stay).
Result<> EmptyTable(Runtime& rt, const std::string& name);

}  // namespace host::ui
