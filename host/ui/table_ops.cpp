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
    auto t = data::openTable(*file);
    if (!t) {
        reason_ = t.reason();
        return false;
    }
    table_ = std::move(t.value());
    return true;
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
    if (auto r = table_->index(keyFields); !r) {
        reason_ = r.reason();
        return false;
    }
    return true;
}

bool TableHandle::Empty() {
    if (!table_) {
        reason_ = "no table is attached";
        return false;
    }
    if (auto r = table_->empty(); !r) {
        reason_ = r.reason();
        return false;
    }
    return true;
}

bool TableHandle::Pack() {
    if (!table_) {
        reason_ = "no table is attached";
        return false;
    }
    if (rt_->filesInUse().contains(table_->path())) {
        reason_ = "the table is in use by an open form";
        return false;
    }
    if (auto r = table_->pack(); !r) {
        reason_ = r.reason();
        return false;
    }
    return true;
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
    auto made = data::createTable(*file, defs);
    if (!made && reason) *reason = made.reason();
    return made.ok();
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
