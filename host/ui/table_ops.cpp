// The table operations programs call by host name: attach, key, empty and
// pack through a table handle, and creating a table of either kind.
#include "host/ui/table_ops.h"

#include "host/ui/runtime.h"

namespace host::ui {

// Resolves a host name to a file, adding the table extension when the name gives none, and opens
// it for the later calls on the handle. Index, Empty and Pack fail until an attach has succeeded.
// Creating a table needs no handle.
Result<> TableHandle::Attach(const std::string& name) {
    // Dropped first, so a failed attach leaves the handle empty, not on the previous table.
    table_.reset();
    auto file = rt_->resolve(name, data::kTableExt);
    if (!file) return fail("the table " + name + " cannot be reached");
    auto table = data::openTable(*file);
    HOST_TRY(table);
    table_ = std::move(table).value();
    return {};
}

Result<> TableHandle::Index(const std::vector<std::string>& keyFields) {
    if (!table_) return fail("no table is attached");
    // Checked at each call, since a form may have opened the table after the attach.
    if (rt_->filesInUse().contains(table_->path())) return fail("the table is in use by an open form");
    return table_->index(keyFields);
}

Result<> TableHandle::Empty() {
    if (!table_) return fail("no table is attached");
    return table_->empty();
}

Result<> TableHandle::Pack() {
    if (!table_) return fail("no table is attached");
    if (rt_->filesInUse().contains(table_->path())) return fail("the table is in use by an open form");
    return table_->pack();
}

Result<> CreateTable(Runtime& rt, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& fields) {
    auto file = rt.resolve(name, data::kTableExt);
    if (!file) return fail("the table " + name + " cannot be reached");
    std::vector<data::FieldDef> defs;
    for (auto& [n, t] : fields) {
        auto type = data::FieldType::parse(t);
        // Every type is parsed before the table is created, so one unknown type among several
        // fields creates nothing.
        if (!type) return fail("unknown field type " + t);
        defs.push_back({n, *type});
    }
    if (rt.filesInUse().contains(*file)) return fail("the table is in use by an open form");
    return data::createTable(*file, defs);
}

// Attaches and empties in one call, for callers that keep no handle.
Result<> EmptyTable(Runtime& rt, const std::string& name) {
    TableHandle t(rt);
    HOST_TRY(t.Attach(name));
    return t.Empty();
}

}  // namespace host::ui
