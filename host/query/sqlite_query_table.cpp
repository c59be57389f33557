// The query engine's view of the host's own tables: one connection per table
// for the query's run, its writes in one transaction, records named by their
// place in the table's order (key, or entry number and rowid).
#include <sqlite3.h>


#include "host/data/connection.h"
#include "host/data/table.h"
#include "host/data/table_access.h"
#include "host/data/table_file.h"
#include "host/query/query_table.h"

namespace host::query {

namespace {

namespace tf = data::tablefile;

// Reads and writes meet in keys_: a read that names its records stores one order key per row, and
// remove and update turn a position back into that key for their WHERE clause. So begin comes
// first, then a scan or a whole readAll, then the writes by position, then commit.
class SqliteQueryTable final : public QueryTable {
public:
    SqliteQueryTable(std::unique_ptr<data::Connection> c, data::Structure s, std::filesystem::path file)
        : conn_(std::move(c)), s_(std::move(s)), layout_(s_, conn_->tableFormat()), file_(std::move(file)) {}

    // The transaction works on *conn_, so it has to end while the connection is still open,
    // whatever order the members are declared in.
    ~SqliteQueryTable() override { tx_.reset(); }

    const data::Structure& structure() const override { return s_; }

    // Tells a caller building its own SQL how to address the table. key and sortKeys are indexed
    // by field number, while identity and order are lists of column names.
    std::optional<SqlFile> sqlFile() const override {
        if (layout_.format != tf::kFormatVersion) return std::nullopt;  // its text columns need the host collation
        SqlFile f{file_, {}, std::vector<std::string>(s_.fields.size()), std::vector<bool>(s_.fields.size()), {}};
        // keyFields and sortKeyed run in parallel by k, the place in the key; keyFields[k] turns
        // that into a field number.
        for (std::size_t k = 0; k < layout_.keyFields.size(); ++k) {
            f.key[layout_.keyFields[k]] = true;
            if (layout_.sortKeyed[k]) f.sortKeys[layout_.keyFields[k]] = tf::sortKeyColumn(layout_.keyFields[k]);
        }
        // Without a key the rowid alone names a record, and it also settles the order of records
        // with the same seq.
        if (!layout_.keyed) {
            f.identity.push_back("rowid");
            f.order = {"seq", "rowid"};
            return f;
        }
        std::string order = layout_.order;  // "c2, c0_key, c0": the primary key
        // Splits at each ", ": for "c2, c0_key, c0" the pieces start at 0, 4 and 12, and the last
        // one, with no comma after it, runs to the end and stops the loop.
        for (std::size_t at = 0; at != std::string::npos;) {
            std::size_t comma = order.find(", ", at);
            f.identity.push_back(order.substr(at, comma == std::string::npos ? comma : comma - at));
            at = comma == std::string::npos ? comma : comma + 2;
        }
        f.order = f.identity;
        return f;
    }

    // An empty `fields` means all of them. Records have full width either way, with unread fields
    // left blank. `equal` only narrows the read: conditions on other field types are dropped, so
    // the caller must still test each record.
    Result<std::vector<data::Record>> readAll(const std::vector<int>& fields, const std::vector<Equality>& equal) override {
        std::vector<int> read = fields;
        if (read.empty())
            for (int i = 0; i < static_cast<int>(s_.fields.size()); ++i) read.push_back(i);
        std::string cols, where;
        for (int f : read) cols += tf::column(f) + ", ";
        std::vector<const Equality*> used;  // the hint for the fields stored as they compare
        for (const Equality& e : equal) {
            const char code = s_.fields[e.first].type.code;
            if (code != 'N' && code != 'S' && code != 'I' && code != 'L') continue;
            where += (where.empty() ? " WHERE " : " AND ") + tf::column(e.first) + " = ?";
            // Kept in the order of the question marks, so that used[i] belongs to parameter i + 1.
            used.push_back(&e);
        }
        auto statement = conn_->prepare("SELECT " + cols + layout_.order + " FROM records" + where + " ORDER BY " +
                                      layout_.order);
        if (!statement) return fail("the table could not be read: " + statement.reason());
        data::Stmt& q = *statement;
        for (std::size_t i = 0; i < used.size(); ++i)
            tf::bindValue(q, static_cast<int>(i) + 1, s_.fields[used[i]->first].type, used[i]->second, false);
        std::vector<data::Record> out;
        // Positions from an earlier read end here. A read of chosen fields leaves keys_ empty, and
        // remove or update would then throw from at().
        keys_.clear();
        Result<bool> row = false;
        const int n = static_cast<int>(read.size());
        // The loop ends on a failure as well as after the last row; the check of `row` below tells
        // them apart.
        while ((row = q.step()) && *row) {
            data::Record r(s_.fields.size());
            for (int k = 0; k < n; ++k) {
                const data::FieldType& t = s_.fields[read[k]].type;
                if (t.code == 'A') {
                    std::string_view text = q.text(k);
                    if (!text.empty()) r[read[k]] = Value(std::string(text));
                } else {
                    r[read[k]] = tf::readValue(q, k, t);
                }
            }
            out.push_back(std::move(r));
            // Records are named for writes only, and a table the query writes is read whole.
            if (fields.empty()) keys_.push_back(tf::readOrderKey(q, n, layout_));
        }
        if (!row) return fail("the table could not be read: " + row.reason());
        return out;
    }

    // Hands every record to `visit` in the table's order without holding them all. The same Record
    // is refilled for each row, so a visitor must copy what it wants to keep. A failure from the
    // visitor ends the scan and is returned.
    Result<> scan(const std::vector<int>& fields, const Visit& visit) override {
        std::vector<int> read = fields;
        if (read.empty())
            for (int i = 0; i < static_cast<int>(s_.fields.size()); ++i) read.push_back(i);
        std::string cols;
        for (int f : read) cols += (cols.empty() ? "" : ", ") + tf::column(f);
        // A table the query writes names its records for remove and update
        // by their positions in this read, as readAll does.
        const bool naming = tx_ != nullptr;
        // Naming depends on begin having been called, so a scan made before it gives no positions
        // to write by.
        if (naming) keys_.clear();
        auto statement = conn_->prepare("SELECT " + cols + (naming ? ", " + layout_.order : std::string()) +
                                        " FROM records ORDER BY " + layout_.order);
        if (!statement) return fail("the table could not be read: " + statement.reason());
        data::Stmt& q = *statement;
        data::Record r(s_.fields.size());
        for (;;) {
            auto row = q.step();
            if (!row) return fail("the table could not be read: " + row.reason(), row.kind());
            if (!*row) return {};
            for (std::size_t k = 0; k < read.size(); ++k) r[read[k]] = tf::readValue(q, static_cast<int>(k), s_.fields[read[k]].type);
            // Stored before the visit, so the record being visited is already named, by position
            // keys_.size() - 1. The order columns follow the fields read, hence the start at
            // read.size().
            if (naming) keys_.push_back(tf::readOrderKey(q, static_cast<int>(read.size()), layout_));
            HOST_TRY(visit(r));
        }
    }

    // Bytes of the file, not a count of records; it serves to compare tables when the one to
    // stream is picked. A size that can't be had counts as 0, the smallest.
    std::uintmax_t sizeHint() const override {
        std::error_code ec;
        auto size = std::filesystem::file_size(file_, ec);
        return ec ? 0 : size;
    }

    // Having tx_ set is also what makes scan name its records.
    Result<> begin() override {
        tx_ = std::make_unique<data::Transaction>(*conn_);
        if (auto begun = tx_->begun(); !begun) return fail(begun.reason(), FailureKind::Busy);
        return {};
    }

    // If the commit fails, tx_ stays set and ends with this object at the latest.
    Result<> commit() override {
        if (!tx_) return fail("the change was not begun");
        HOST_TRY(tx_->commit());
        tx_.reset();
        return {};
    }

    // Tests the value as converted to the field's type, then drops the conversion; nothing is
    // stored.
    Result<> checkValue(int field, const Value& v) override {
        const data::FieldDef& f = s_.fields[field];
        auto coerced = data::coerceTo(f, v);
        if (!coerced) return fail("the value \"" + plainText(v) + "\" does not fit the field " + f.name);
        return data::checkFits(f, *coerced);
    }

    // Deletes by the key the record had when read. keys_ isn't shortened, so the positions of the
    // other records still hold after it.
    Result<> remove(std::size_t position, const data::Record&) override {
        auto statement = conn_->prepare("DELETE FROM records WHERE " + layout_.identity);
        if (!statement) return statement.failure();
        data::Stmt& q = *statement;
        tf::bindIdentity(q, 1, keys_.at(position), layout_);
        if (auto done = q.step(); !done) return tf::writeFailure(done.failure(), s_, nullptr);
        return {};
    }

    // Writes every field, changed or not, and the sort key columns with them, so that these can't
    // fall behind their fields. The WHERE clause uses the key as read, so a record whose key field
    // changes is still found.
    Result<> update(std::size_t position, const data::Record& record, const data::Record&) override {
        auto prepared = tf::prepareRecord(s_, record);
        HOST_TRY(prepared);
        const data::Record& rec = *prepared;
        std::string sets;
        for (std::size_t i = 0; i < s_.fields.size(); ++i)
            sets += (i ? ", " : "") + tf::column(static_cast<int>(i)) + " = ?";
        for (std::size_t k = 0; k < layout_.keyFields.size(); ++k)
            if (layout_.sortKeyed[k]) sets += ", " + tf::sortKeyColumn(layout_.keyFields[k]) + " = ?";
        auto statement = conn_->prepare("UPDATE records SET " + sets + " WHERE " + layout_.identity);
        if (!statement) return statement.failure();
        data::Stmt& q = *statement;
        // The parameters follow the text of the statement: with three fields and one sort key, 1
        // to 3 are the fields, 4 is the sort key and the identity starts at 5.
        int i = bindRecord(q, rec);
        tf::bindIdentity(q, i, keys_.at(position), layout_);
        if (auto done = q.step(); !done) return tf::writeFailure(done.failure(), s_, &rec);
        return {};
    }

    Result<> insert(const data::Record& record) override {
        auto prepared = tf::prepareRecord(s_, record);
        HOST_TRY(prepared);
        const data::Record& rec = *prepared;
        // Only a table without a key has a seq. It is asked for anew at each insert, so that
        // records added one after another each go to the end.
        std::optional<std::int64_t> seq;
        if (!layout_.keyed) {
            auto atEnd = tf::seqAtEnd(*conn_);
            HOST_TRY(atEnd);
            seq = *atEnd;
        }
        // One mark per field, one per sort key column, then one for seq, in the order the columns
        // are listed. Three fields, no sort key and a seq give four marks, the last for seq.
        std::string params;
        for (std::size_t i = 0; i < rec.size(); ++i) params += i ? ", ?" : "?";
        for (bool sorted : layout_.sortKeyed)
            if (sorted) params += ", ?";
        auto statement = conn_->prepare("INSERT INTO records(" + layout_.writeColumns + (seq ? ", seq" : "") + ") VALUES(" +
                                      params + (seq ? ", ?" : "") + ")");
        if (!statement) return statement.failure();
        data::Stmt& q = *statement;
        int i = bindRecord(q, rec);
        if (seq) q.bindInt(i, *seq);
        if (auto done = q.step(); !done) return tf::writeFailure(done.failure(), s_, &rec);
        return {};
    }

private:
    // Binds the fields from parameter 1 and the sort keys after them, and returns the next free
    // parameter, where update puts the identity and insert the seq.
    int bindRecord(data::Stmt& q, const data::Record& rec) const {
        int i = 1;
        for (std::size_t f = 0; f < rec.size(); ++f, ++i) {
            bool key = false;
            for (int k : layout_.keyFields) key = key || k == static_cast<int>(f);
            tf::bindValue(q, i, s_.fields[f].type, rec[f], key);
        }
        return layout_.bindSortKeys(q, i, rec);
    }

    // conn_ and s_ must stay declared before layout_, whose initializer reads both.
    std::unique_ptr<data::Connection> conn_;
    data::Structure s_;
    tf::Layout layout_;
    // Entry i is the key of the i-th record of the last naming read, counted from 0.
    std::vector<data::OrderKey> keys_;
    std::unique_ptr<data::Transaction> tx_;
    std::filesystem::path file_;
};

}  // namespace

// Picks the reader by the kind of file; for the host's own tables, opening also fills in the
// structure the reader is built on.
Result<std::unique_ptr<QueryTable>> openQueryTable(const std::filesystem::path& file) {
    if (data::tableKindOf(file) == data::TableKind::Dbase) return openDbaseQueryTable(file);
    data::Structure s;
    auto c = tf::openTable(file, &s);
    HOST_TRY(c);
    return std::unique_ptr<QueryTable>(std::make_unique<SqliteQueryTable>(std::move(c).value(), std::move(s), file));
}

}  // namespace host::query
