// A server table for the query engine (see server_query_table.h): a cursor
// read in batches in the host's key order, and writes by key inside the
// query's one server transaction, which is rolled back unless committed.
#include "host/query/server_query_table.h"

#include <algorithm>
#include <atomic>

#include "host/data/connection.h"
#include "host/data/server/server_path.h"
#include "host/data/server/server_types.h"
#include "host/data/table_access.h"

namespace host::query {

namespace {

namespace server = data::server;

constexpr int kBatch = 5000;  // rows a fetch brings
// Numbers the cursors of the whole process, so two reads open in one transaction never declare the
// same cursor name.
std::atomic<unsigned long> cursorNumbers{0};

}  // namespace

Result<std::unique_ptr<ServerQueryTable>> ServerQueryTable::open(const std::filesystem::path& file) {
    auto sp = server::parseServerPath(file);
    if (!sp) return fail(file.string() + " does not name a table on a server");
    auto name = server::tableNameOf(sp->name);
    if (!name) return fail("a server holds tables only: " + sp->name + " names none", FailureKind::NotFound);
    auto link = server::Link::of(sp->uri);
    HOST_TRY(link);
    auto rel = server::findRelation(**link, *name);
    HOST_TRY(rel);
    if (!*rel) return fail("the server has no table " + *name, FailureKind::NotFound);
    auto shape = server::shapeOf(**link, **rel);
    HOST_TRY(shape);
    // The path is rebuilt with the relation's name as the server reported it, not as the caller
    // wrote it. commit() looks up the stamp counter by this path.
    std::filesystem::path path = server::serverPath(sp->uri, (*rel)->name + ".db");
    return std::unique_ptr<ServerQueryTable>(
        new ServerQueryTable(**link, std::move(**rel), std::move(shape).value(), std::move(path)));
}

// The link is kept as a plain pointer and not owned, so it must outlive the table. The shape gives
// the key as column indices, while the structure wants names, hence the lookup. readOnly_ holds
// the reason a table can't be written: without a primary key there is nothing to name one row by
// in a WHERE.
ServerQueryTable::ServerQueryTable(server::Link& link, server::Relation rel, server::Shape shape,
                                   std::filesystem::path path)
    : link_(&link), rel_(std::move(rel)), shape_(std::move(shape)), path_(std::move(path)) {
    table_ = server::qualified(*link_, rel_);
    for (const server::Column& c : shape_.columns) structure_.fields.push_back({c.name, c.type});
    for (int k : shape_.key) structure_.key.push_back(shape_.columns[static_cast<std::size_t>(k)].name);
    if (rel_.isView)
        readOnly_ = "the view " + rel_.name + " on the server is only read";
    else if (shape_.key.empty())
        readOnly_ = "the table " + rel_.name + " on the server has no primary key, so it is only read";
}

// Only the table that sent BEGIN rolls back. One that joined a transaction already open has began_
// false and leaves its end to the opener.
ServerQueryTable::~ServerQueryTable() {
    // Destroyed before its commit: every write of the query is dropped.
    if (began_ && link_->inTransaction()) link_->runScript("ROLLBACK").discard();
}

// Selects the wanted fields first and then, with `keys`, each key column once more as text. With
// fields {2, 0} and key {0} a row holds column 2, column 0 and zorbel_key0, so the key text is at
// result index 2, which is read.size() + 0. The text goes back to the server as it came, without a
// detour through the host's Value.
Result<> ServerQueryTable::read(const std::vector<int>& fields, bool keys,
                                const std::function<Result<>(const data::Record&, std::vector<server::Param>)>& row) {
    std::vector<int> read = fields;
    if (read.empty())
        for (int i = 0; i < static_cast<int>(shape_.columns.size()); ++i) read.push_back(i);
    std::string cols;
    for (int f : read) cols += (cols.empty() ? "" : ", ") + link_->ident(shape_.columns[static_cast<std::size_t>(f)].name);
    if (keys)
        for (std::size_t k = 0; k < shape_.key.size(); ++k)
            cols += (cols.empty() ? "" : ", ") + link_->ident(shape_.columns[static_cast<std::size_t>(shape_.key[k])].name) +
                    "::text AS zorbel_key" + std::to_string(k);
    // A relation without columns would leave the select list empty; the constant still gives one
    // row per record.
    if (cols.empty()) cols = "1";
    std::string order;
    // Text keys are sorted through hostOrderSql because the server's collation may order them
    // differently from the host; other kinds use the server's own order.
    for (int k : shape_.key) {
        const server::Column& c = shape_.columns[static_cast<std::size_t>(k)];
        const std::string col = link_->ident(c.name);
        order += (order.empty() ? " ORDER BY " : ", ") + (c.isText() ? server::hostOrderSql(col) : col);
    }
    // Without a key the rows come by ctid, their physical place in the table. A view has no ctid,
    // so without a key it is read unordered.
    if (shape_.key.empty() && !rel_.isView) order = " ORDER BY ctid";

    // A cursor lives in a transaction: the query's own, else one for the read.
    const bool own = !link_->inTransaction();
    // Inside the query's own transaction the read also sees what the query has written so far.
    if (own) HOST_TRY(link_->runScript("BEGIN"));
    const std::string cursor = "zorbel_query_rows_" + std::to_string(++cursorNumbers);
    // The work sits in a lambda so that a HOST_TRY failing in it returns to the cleanup below
    // instead of leaving read() with the cursor or transaction still open.
    auto scanned = [&]() -> Result<> {
        HOST_TRY(link_->runScript("DECLARE " + cursor + " NO SCROLL CURSOR FOR SELECT " + cols + " FROM " + table_ + order));
        for (;;) {
            // A batch shorter than kBatch is the last: 12000 rows come as 5000, 5000 and 2000.
            // Exactly 10000 rows take a third, empty fetch to find the end.
            auto rows = link_->runScript("FETCH FORWARD " + std::to_string(kBatch) + " FROM " + cursor);
            HOST_TRY(rows);
            for (int i = 0; i < rows->count(); ++i) {
                // The record is as wide as the table whatever was selected, so a field keeps its
                // structure index and the fields not read stay blank.
                data::Record rec(shape_.columns.size());
                for (std::size_t k = 0; k < read.size(); ++k) {
                    const int col = static_cast<int>(k);
                    rec[static_cast<std::size_t>(read[k])] = server::readValue(
                        shape_.columns[static_cast<std::size_t>(read[k])],
                        rows->isNull(i, col) ? std::nullopt : std::optional(rows->text(i, col)));
                }
                std::vector<server::Param> key;
                // No null test is needed here: the callers ask for keys only when the table has a
                // primary key, whose columns can't be null.
                if (keys)
                    for (std::size_t k = 0; k < shape_.key.size(); ++k)
                        key.push_back(rows->text(i, static_cast<int>(read.size() + k)));
                HOST_TRY(row(rec, std::move(key)));
            }
            if (rows->count() < kBatch) break;
        }
        HOST_TRY(link_->runScript("CLOSE " + cursor));
        return {};
    };
    auto done = scanned();
    // A transaction opened for this read is ended on success and failure alike, so the link is not
    // left inside it. There are no writes in it to lose.
    if (own && link_->inTransaction()) link_->runScript(done ? "COMMIT" : "ROLLBACK").discard();
    else if (!own && !done && link_->inTransaction())
        link_->runScript("CLOSE " + cursor).discard();  // the transaction may still go on; it fails at its commit if not
    return done;
}

// The equality hint is left unused, which the interface allows because the query tests every
// record itself.
Result<std::vector<data::Record>> ServerQueryTable::readAll(const std::vector<int>& fields, const std::vector<Equality>&) {
    std::vector<data::Record> out;
    std::vector<std::vector<server::Param>> keys;
    const bool named = !readOnly_ && fields.empty();  // a table the query writes is read whole
    HOST_TRY(read(fields, named, [&](const data::Record& r, std::vector<server::Param> key) -> Result<> {
        out.push_back(r);
        if (named) keys.push_back(std::move(key));
        return {};
    }));
    // Replaced only after the whole read succeeded, so positions and keys belong to the same read.
    // After a read of some fields only, or of a read-only table, the list is empty and remove or
    // update by position is refused.
    keys_ = std::move(keys);
    return out;
}

// A table the query writes names its records for remove and update by
// their positions in this read, as by readAll.
Result<> ServerQueryTable::scan(const std::vector<int>& fields, const Visit& visit) {
    // Keys are gathered only between begin() and commit(). Any other scan keeps nothing per
    // record, so its memory does not grow with the table, and it leaves the keys of an earlier
    // read alone.
    const bool named = !readOnly_ && writing_;
    if (named) keys_.clear();
    return read(fields, named, [&](const data::Record& r, std::vector<server::Param> key) {
        // Stored before the visit, so the record's position is already valid while `visit` runs.
        if (named) keys_.push_back(std::move(key));
        return visit(r);
    });
}

std::uintmax_t ServerQueryTable::sizeHint() const {
    // The size counts indexes and out-of-line storage as well as the rows. When the server gives
    // no answer the hint is 0 rather than a failure.
    auto size = link_->run("SELECT pg_total_relation_size($1::oid)", {rel_.oid});
    if (!size || size->count() == 0 || size->isNull(0, 0)) return 0;
    return std::strtoull(size->text(0, 0).c_str(), nullptr, 10);
}

// ---- writes, inside the query's transaction

Result<> ServerQueryTable::begin() {
    if (readOnly_) return fail(*readOnly_);
    writing_ = true;
    if (link_->inTransaction()) return {};  // another table of the query on this server opened it
    HOST_TRY(link_->runScript("BEGIN"));
    // Makes this table the one that sends COMMIT or ROLLBACK. With two tables on one link, the
    // writes of the second are kept or dropped with the transaction of the first.
    began_ = true;
    return {};
}

Result<> ServerQueryTable::commit() {
    // If COMMIT fails, the function returns with began_ still set, so the destructor can still
    // roll back a transaction left open.
    if (began_ && link_->inTransaction()) HOST_TRY(link_->runScript("COMMIT", true));
    began_ = false;
    writing_ = false;
    // A change that wrote nothing leaves the counter alone, so views have no cause to read again.
    if (changed_) data::stampCounterFor(path_)->fetch_add(1);  // views read the change
    changed_ = false;
    return {};
}

Result<> ServerQueryTable::checkValue(int field, const Value& v) {
    if (readOnly_) return fail(*readOnly_);
    if (field < 0 || field >= static_cast<int>(shape_.columns.size())) return fail("there is no such field");
    const server::Column& c = shape_.columns[static_cast<std::size_t>(field)];
    if (c.readOnly) return fail(*c.readOnly);
    const data::FieldDef& def = structure_.fields[static_cast<std::size_t>(field)];
    // The value is first turned into the field's kind and the result is then tested for fit, all
    // without asking the server. Rules only the server knows, such as a unique index, show up at
    // the write itself.
    auto coerced = data::coerceTo(def, v);
    if (!coerced) return fail("the value \"" + plainText(v) + "\" does not fit the field " + def.name);
    return data::checkFits(def, *coerced);
}

// For key columns a and b and firstParam 3 this gives a = $3 AND b = $4. The caller must append
// the key's values in the same order, which is how read() collects them.
std::string ServerQueryTable::keyTest(int firstParam) const {
    std::string out;
    for (std::size_t i = 0; i < shape_.key.size(); ++i)
        out += (i ? " AND " : "") + link_->ident(shape_.columns[static_cast<std::size_t>(shape_.key[i])].name) +
               " = $" + std::to_string(firstParam + static_cast<int>(i));
    return out;
}

// The common end of the three writes: it sets the flag that makes commit() advance the stamp
// counter.
Result<> ServerQueryTable::wrote(const server::Rows&) {
    changed_ = true;
    return {};
}

Result<> ServerQueryTable::remove(std::size_t position, const data::Record&) {
    if (readOnly_) return fail(*readOnly_);
    // Positions count from 0, messages from 1. keys_ is not shortened by a removal, so the other
    // records keep their positions until the next read.
    if (position >= keys_.size()) return fail("there is no record " + std::to_string(position + 1));
    auto done = link_->run("DELETE FROM " + table_ + " WHERE " + keyTest(1), keys_[position], true);
    HOST_TRY(done);
    return wrote(*done);
}

Result<> ServerQueryTable::update(std::size_t position, const data::Record& record, const data::Record& asRead) {
    if (readOnly_) return fail(*readOnly_);
    if (position >= keys_.size()) return fail("there is no record " + std::to_string(position + 1));
    // Only the fields that changed are written: what the server holds in the
    // others (an empty text, a number the host can't hold) stays as it is.
    std::string set;
    std::vector<server::Param> params;
    // Parameters are numbered as they are added, not by column. If columns 1 and 3 of four changed
    // and the key has two parts, the SET uses $1 and $2, `first` is 3 and the WHERE uses $3 and
    // $4.
    for (std::size_t i = 0; i < shape_.columns.size() && i < record.size(); ++i) {
        const server::Column& c = shape_.columns[i];
        if (i < asRead.size() && record[i] == asRead[i]) continue;
        // Tested after the comparison, so a record with a read-only column can be updated as long
        // as that column is unchanged.
        if (c.readOnly) return fail(*c.readOnly);
        const bool key = std::find(shape_.key.begin(), shape_.key.end(), static_cast<int>(i)) != shape_.key.end();
        params.push_back(server::paramOf(c, record[i], key));
        set += (set.empty() ? "" : ", ") + link_->ident(c.name) + " = $" + std::to_string(params.size());
    }
    // Nothing differs, so no statement is sent and changed_ is not set.
    if (set.empty()) return {};
    const int first = static_cast<int>(params.size()) + 1;
    // These are the key values as read, so the row is found even when the update changes a key
    // column.
    for (const server::Param& k : keys_[position]) params.push_back(k);
    auto done = link_->run("UPDATE " + table_ + " SET " + set + " WHERE " + keyTest(first), params, true);
    HOST_TRY(done);
    return wrote(*done);
}

Result<> ServerQueryTable::insert(const data::Record& record) {
    if (readOnly_) return fail(*readOnly_);
    std::string cols, values;
    std::vector<server::Param> params;
    for (std::size_t i = 0; i < shape_.columns.size(); ++i) {
        const server::Column& c = shape_.columns[i];
        const Value blank;
        // A record shorter than the table counts as blank in its missing fields.
        const Value& v = i < record.size() ? record[i] : blank;
        // A blank field with a server default (identity, serial) takes it.
        if (v.isBlank() && (c.hasDefault || c.readOnly)) continue;
        const bool key = std::find(shape_.key.begin(), shape_.key.end(), static_cast<int>(i)) != shape_.key.end();
        params.push_back(server::paramOf(c, v, key));
        cols += (cols.empty() ? "" : ", ") + link_->ident(c.name);
        // The number comes from params.size(), because skipped columns use none: if the first
        // column takes its default, the second is $1.
        values += (values.empty() ? "$" : ", $") + std::to_string(params.size());
    }
    // When every column was skipped there is no list to write, and SQL has no empty one, so
    // DEFAULT VALUES asks for a row made of defaults.
    auto done = link_->run(cols.empty() ? "INSERT INTO " + table_ + " DEFAULT VALUES"
                                        : "INSERT INTO " + table_ + "(" + cols + ") VALUES(" + values + ")",
                           params, true);
    HOST_TRY(done);
    return wrote(*done);
}

Result<std::unique_ptr<QueryTable>> openServerQueryTable(const std::filesystem::path& file) {
    auto t = ServerQueryTable::open(file);
    HOST_TRY(t);
    return std::unique_ptr<QueryTable>(std::move(t).value());
}

}  // namespace host::query
