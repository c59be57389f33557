// A server table's writes: one statement each, naming the record by its key
// and the row version it was read at, so that the server itself finds a
// record changed or deleted by anyone since; and the operations on the whole
// table (Empty, the primary key).
#include <algorithm>

#include "host/core/value.h"
#include "host/data/server/server_table.h"

namespace host::data::server {

// ---- writing

Result<> ServerTable::writable() const {
    if (readOnly_) return fail(*readOnly_);
    HOST_TRY(sync());
    // Columns changed on the server since the table was opened are refused
    // before anything is written to them.
    HOST_TRY(checkShape());
    if (broken_) return fail(*broken_);
    return {};
}

void ServerTable::wrote() { stamp_->fetch_add(1); }

Result<Record> ServerTable::prepare(const Record& in, const Record* old) const {
    if (in.size() != structure_.fields.size())
        return fail("a record of this table has " + std::to_string(structure_.fields.size()) + " fields");
    Record out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const FieldDef& def = structure_.fields[i];
        if (shape_.columns[i].readOnly || in[i].isBlank() || (old && (*old)[i] == in[i])) {
            out.push_back(in[i]);
            continue;
        }
        auto v = coerceTo(def, in[i]);
        if (!v) return fail("the value \"" + plainText(in[i]) + "\" does not fit the field " + def.name);
        HOST_TRY(checkFits(def, *v));
        out.push_back(std::move(*v));
    }
    return out;
}

Result<> ServerTable::probeAfterMiss(const Row& row) const {
    // Every handle of this program reads the table anew: the rows it holds
    // are no longer what the server has.
    stamp_->fetch_add(1);
    auto now = link_->run("SELECT xmin::text FROM " + table_ + " WHERE " + keyTest(1), row.key);
    HOST_TRY(now);
    if (now->count() == 0) return fail("the record was deleted by another program", FailureKind::DeletedByOther);
    return fail("the record was changed by another program", FailureKind::ChangedByOther);
}

Result<> ServerTable::updateRecord(const Record& r) {
    HOST_TRY(writable());
    if (pos_ == 0) return fail("there is no record to change");
    auto at = rowAt(pos_);
    HOST_TRY(at);
    const Row old = **at;
    const std::string version = versionToCheck(old);
    acceptedXmin_.reset();
    if (r.size() != old.values.size())
        return fail("a record of this table has " + std::to_string(structure_.fields.size()) + " fields");
    // Only the fields that changed are written: what the server holds in the
    // others (an empty text, a number the host can't hold) stays as it is.
    auto rec = prepare(r, &old.values);
    HOST_TRY(rec);
    std::string set;
    std::vector<Param> params;
    for (std::size_t i = 0; i < rec->size(); ++i) {
        if ((*rec)[i] == old.values[i]) continue;
        if (shape_.columns[i].readOnly) return fail(*shape_.columns[i].readOnly);
        // A number field's value that came as text (a bigint beyond 2^53, a
        // date before year 1) is shown as stored and only read.
        if (old.values[i].isString() && structure_.fields[i].type.code != 'A' && structure_.fields[i].type.code != 'M')
            return fail("the value " + old.values[i].asString() + " of the field " + structure_.fields[i].name +
                        " is beyond what the host holds, so it is only read");
        const bool key = std::find(shape_.key.begin(), shape_.key.end(), static_cast<int>(i)) != shape_.key.end();
        params.push_back(paramOf(shape_.columns[i], (*rec)[i], key));
        set += (set.empty() ? "" : ", ") + link_->ident(shape_.columns[i].name) + " = $" + std::to_string(params.size());
    }
    if (set.empty()) return {};
    const int first = static_cast<int>(params.size()) + 1;
    for (const Param& k : old.key) params.push_back(k);
    params.push_back(version);
    const std::string returning = returningVersionAndKey();
    auto done = link_->run("UPDATE " + table_ + " SET " + set + " WHERE " + keyTest(first) + " AND xmin = $" +
                               std::to_string(params.size()) + "::xid RETURNING " + returning,
                           params, true);
    HOST_TRY(done);
    if (done->count() == 0) return probeAfterMiss(old);
    return landOnWritten(*done);
}

std::string ServerTable::returningVersionAndKey() const {
    std::string returning = "xmin::text";
    for (int k : shape_.key) returning += ", " + link_->ident(shape_.columns[static_cast<std::size_t>(k)].name);
    return returning;
}

Result<> ServerTable::landOnWritten(const Rows& done) {
    std::vector<Param> newKey;
    for (int c = 1; c < done.columns(); ++c) newKey.push_back(done.text(0, c));
    served_ = Served{newKey, done.text(0, 0)};
    wrote();
    HOST_TRY(sync());
    auto pos = positionOf(newKey);
    if (pos && *pos > 0) pos_ = *pos;
    return {};
}

Result<> ServerTable::insertRecord(const Record& r) {
    HOST_TRY(writable());
    auto rec = prepare(r, nullptr);
    HOST_TRY(rec);
    std::string cols, values;
    std::vector<Param> params;
    for (std::size_t i = 0; i < rec->size(); ++i) {
        const Column& c = shape_.columns[i];
        // A blank field with a server default (identity, serial) takes it.
        if ((*rec)[i].isBlank() && c.hasDefault) continue;
        if (c.readOnly && !(*rec)[i].isBlank()) return fail(*c.readOnly);
        const bool key = std::find(shape_.key.begin(), shape_.key.end(), static_cast<int>(i)) != shape_.key.end();
        params.push_back(paramOf(c, (*rec)[i], key));
        cols += (cols.empty() ? "" : ", ") + link_->ident(c.name);
        values += (values.empty() ? "$" : ", $") + std::to_string(params.size());
    }
    const std::string returning = returningVersionAndKey();
    const std::string what = cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + values + ")";
    auto done = link_->run("INSERT INTO " + table_ + what + " RETURNING " + returning, params, true);
    HOST_TRY(done);
    return landOnWritten(*done);
}

Result<> ServerTable::deleteRecord() {
    HOST_TRY(writable());
    if (pos_ == 0) return fail("there is no record to delete");
    auto at = rowAt(pos_);
    HOST_TRY(at);
    const Row old = **at;
    std::vector<Param> params = old.key;
    params.push_back(versionToCheck(old));
    acceptedXmin_.reset();
    auto done = link_->run("DELETE FROM " + table_ + " WHERE " + keyTest(1) + " AND xmin = $" +
                               std::to_string(params.size()) + "::xid",
                           params, true);
    HOST_TRY(done);
    if (done->affected() == 0) return probeAfterMiss(old);
    const long was = pos_;
    wrote();
    HOST_TRY(sync());
    pos_ = count_ == 0 ? 0 : std::min(was, count_);
    return {};
}

Result<> ServerTable::checkStillAsRead(const Record& readAs) const {
    (void)readAs;  // the row version says more than the values: a write of the same values is a change too
    if (readOnly_ || pos_ == 0) return {};
    auto at = rowAt(pos_);
    if (!at) return fail(at.reason(), FailureKind::Busy);
    auto now = link_->run("SELECT xmin::text FROM " + table_ + " WHERE " + keyTest(1), (*at)->key);
    if (!now) return fail(now.reason(), FailureKind::Busy);
    if (now->count() == 0) return fail("the record was deleted by another program", FailureKind::DeletedByOther);
    if (now->text(0, 0) == versionToCheck(**at)) return {};
    // The user is asked; a post after this question writes over the change.
    acceptedXmin_ = now->text(0, 0);
    return fail("the record was changed by another program", FailureKind::ChangedByOther);
}

// ---- the table as a whole

Result<> ServerTable::empty() {
    if (rel_.isView) return fail(*readOnly_);
    HOST_TRY(sync());
    HOST_TRY(link_->run("DELETE FROM " + table_, {}, true));
    wrote();
    return sync();
}

Result<> ServerTable::index(const std::vector<std::string>& keyFields) {
    if (rel_.isView) return fail(*readOnly_);
    std::vector<int> want;
    for (const std::string& f : keyFields) {
        auto i = structure_.fieldIndex(f);
        if (!i) return fail("the table " + rel_.name + " has no field " + f);
        want.push_back(*i);
    }
    if (want == shape_.key) return {};
    if (!shape_.key.empty() || want.empty())
        return fail("the table " + rel_.name + " has its primary key on the server: it is changed with the server's own tools");
    std::string cols;
    for (int i : want) cols += (cols.empty() ? "" : ", ") + link_->ident(shape_.columns[static_cast<std::size_t>(i)].name);
    HOST_TRY(link_->run("ALTER TABLE " + table_ + " ADD PRIMARY KEY (" + cols + ")", {}, true));
    auto shape = shapeOf(*link_, rel_);
    HOST_TRY(shape);
    shape_ = std::move(*shape);
    structure_.key.clear();
    for (int k : shape_.key) structure_.key.push_back(shape_.columns[static_cast<std::size_t>(k)].name);
    readOnly_.reset();
    wrote();
    return sync();
}

}  // namespace host::data::server
