#include "host/ui/table_ops.h"

#include "host/ui/runtime.h"

namespace host::ui {

bool TableHandle::Attach(const std::string& name) {
    table_.reset();
    auto file = rt_->resolve(name, data::kTableExt);
    if (!file) {
        reason_ = "the table " + name + " cannot be reached";
        return false;
    }
    table_ = data::Table::open(*file, &reason_);
    return table_.has_value();
}

bool TableHandle::Index(const std::vector<std::string>& keyFields) {
    if (!table_) {
        reason_ = "no table is attached";
        return false;
    }
    if (rt_->filesInUse().contains(table_->path())) {
        reason_ = "the table is in use by an open form";
        return false;
    }
    return table_->index(keyFields, &reason_);
}

bool TableHandle::Empty() {
    if (!table_) {
        reason_ = "no table is attached";
        return false;
    }
    return table_->empty(&reason_);
}

bool CreateTable(Runtime& rt, const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields,
                 std::string* reason) {
    auto file = rt.resolve(name, data::kTableExt);
    if (!file) {
        if (reason) *reason = "the table " + name + " cannot be reached";
        return false;
    }
    std::vector<data::FieldDef> defs;
    for (auto& [n, t] : fields) {
        auto type = data::FieldType::parse(t);
        if (!type) {
            if (reason) *reason = "unknown field type " + t;
            return false;
        }
        defs.push_back({n, *type});
    }
    if (rt.filesInUse().contains(*file)) {
        if (reason) *reason = "the table is in use by an open form";
        return false;
    }
    std::string why;
    bool ok = data::Table::create(*file, defs, &why).has_value();
    if (!ok && reason) *reason = why;
    return ok;
}

bool EmptyTable(Runtime& rt, const std::string& name, std::string* reason) {
    TableHandle t(rt);
    if (!t.Attach(name) || !t.Empty()) {
        if (reason) *reason = t.reason();
        return false;
    }
    return true;
}

}  // namespace host::ui
