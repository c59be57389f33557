// Table operations by host name, as programs use them: a Table handle that
// attaches to a table, builds its key and empties it; creating a table.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/data/table.h"

namespace host::ui {

class Runtime;

class TableHandle {
public:
    explicit TableHandle(Runtime& rt) : rt_(&rt) {}
    bool Attach(const std::string& name);  // ".db" added when the name has no extension
    void UnAttach() { table_.reset(); }
    bool isAttached() const { return table_.has_value(); }
    // Builds the primary key; refused while a form or table view uses the table.
    bool Index(const std::vector<std::string>& keyFields);
    bool Empty();
    data::Table* table() { return table_ ? &*table_ : nullptr; }
    const std::string& reason() const { return reason_; }

private:
    Runtime* rt_;
    std::optional<data::Table> table_;
    std::string reason_;
};

// Creates a table with these fields ("Name", "A40"), in order.
bool CreateTable(Runtime& rt, const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields,
                 std::string* reason = nullptr);
// Empties a table by name (structure and key stay).
bool EmptyTable(Runtime& rt, const std::string& name, std::string* reason = nullptr);

}  // namespace host::ui
