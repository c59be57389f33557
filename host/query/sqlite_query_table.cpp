// The query engine's view of the host's own tables: one connection per table
// for the query's run, its writes in one transaction, records named by their
// place in the table's order (key, or entry number and rowid).
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/data/connection.h"
#include "host/data/table.h"
#include "host/data/table_access.h"
#include "host/data/table_file.h"
#include "host/query/query_table.h"

namespace host::query {

namespace {

namespace tf = data::tablefile;

class SqliteQueryTable final : public QueryTable {
public:
    SqliteQueryTable(std::unique_ptr<data::Connection> c, data::Structure s)
        : conn_(std::move(c)), s_(std::move(s)), layout_(s_, conn_->tableFormat()) {}

    ~SqliteQueryTable() override { tx_.reset(); }

    const data::Structure& structure() const override { return s_; }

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
            used.push_back(&e);
        }
        auto statement = conn_->prepare("SELECT " + cols + layout_.order + " FROM records" + where + " ORDER BY " +
                                      layout_.order);
        if (!statement) return fail("the table could not be read: " + statement.reason());
        data::Stmt& q = *statement;
        for (std::size_t i = 0; i < used.size(); ++i)
            tf::bindValue(q, static_cast<int>(i) + 1, s_.fields[used[i]->first].type, used[i]->second, false);
        std::vector<data::Record> out;
        keys_.clear();
        Result<bool> row = false;
        const int n = static_cast<int>(read.size());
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

    Result<> begin() override {
        tx_ = std::make_unique<data::Transaction>(*conn_);
        if (auto begun = tx_->begun(); !begun) return fail(begun.reason(), FailureKind::Busy);
        return {};
    }

    Result<> commit() override {
        if (!tx_) return fail("the change was not begun");
        HOST_TRY(tx_->commit());
        tx_.reset();
        return {};
    }

    Result<> remove(std::size_t position) override {
        auto statement = conn_->prepare("DELETE FROM records WHERE " + layout_.identity);
        if (!statement) return statement.failure();
        data::Stmt& q = *statement;
        tf::bindIdentity(q, 1, keys_.at(position), layout_);
        if (auto done = q.step(); !done) return tf::writeFailure(done.failure(), s_, nullptr);
        return {};
    }

    Result<> update(std::size_t position, const data::Record& record) override {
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
        int i = bindRecord(q, rec);
        tf::bindIdentity(q, i, keys_.at(position), layout_);
        if (auto done = q.step(); !done) return tf::writeFailure(done.failure(), s_, &rec);
        return {};
    }

    Result<> insert(const data::Record& record) override {
        auto prepared = tf::prepareRecord(s_, record);
        HOST_TRY(prepared);
        const data::Record& rec = *prepared;
        std::optional<std::int64_t> seq;
        if (!layout_.keyed) {
            auto atEnd = tf::seqAtEnd(*conn_);
            HOST_TRY(atEnd);
            seq = *atEnd;
        }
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
    int bindRecord(data::Stmt& q, const data::Record& rec) const {
        int i = 1;
        for (std::size_t f = 0; f < rec.size(); ++f, ++i) {
            bool key = false;
            for (int k : layout_.keyFields) key = key || k == static_cast<int>(f);
            tf::bindValue(q, i, s_.fields[f].type, rec[f], key);
        }
        return layout_.bindSortKeys(q, i, rec);
    }

    std::unique_ptr<data::Connection> conn_;
    data::Structure s_;
    tf::Layout layout_;
    std::vector<data::OrderKey> keys_;
    std::unique_ptr<data::Transaction> tx_;
};

}  // namespace

Result<std::unique_ptr<QueryTable>> openQueryTable(const std::filesystem::path& file) {
    if (data::tableKindOf(file) == data::TableKind::Dbase) return openDbaseQueryTable(file);
    data::Structure s;
    auto c = tf::openTable(file, &s);
    HOST_TRY(c);
    return std::unique_ptr<QueryTable>(std::make_unique<SqliteQueryTable>(std::move(c).value(), std::move(s)));
}

// True when every value of the record is blank or of its field's own kind,
// and text within its field's width.
bool storedAsTheyAre(const data::Structure& s, const data::Record& r) {
    if (r.size() != s.fields.size()) return false;
    for (std::size_t f = 0; f < r.size(); ++f) {
        const Value& v = r[f];
        if (v.isBlank()) continue;
        Value::Kind want;
        switch (s.fields[f].type.code) {
            case 'A':
                if (!v.isString() || v.asString().empty() ||
                    v.asString().size() > static_cast<std::size_t>(s.fields[f].type.width))
                    return false;  // bytes within the width are characters within it too
                continue;
            case 'N': want = Value::Kind::Number; break;
            case 'S': want = Value::Kind::SmallInt; break;
            case 'I': want = Value::Kind::LongInt; break;
            case 'D': want = Value::Kind::Date; break;
            case 'T': want = Value::Kind::Time; break;
            case 'L': want = Value::Kind::Logical; break;
            default: return false;
        }
        if (v.kind() != want || (want == Value::Kind::Number && !std::isfinite(v.asNumber()))) return false;
    }
    return true;
}

Result<> writeAnswerTable(const std::filesystem::path& file, const data::Structure& structure,
                          const std::vector<data::Record>& records) {
    // The answer is written whole under a name of its own beside the old one
    // and then renamed over it, so a reader finds the previous answer or the
    // new one, never a part. Nobody else opens the file while it is written,
    // so it needs no journal and one sync at its end.
    namespace fs = std::filesystem;
    const fs::path aside = file.parent_path() / (file.filename().string() + ".writing-" + std::to_string(::getpid()));
    std::error_code ec;
    auto drop = [&] {
        for (const char* side : {"", "-journal", "-wal", "-shm"}) fs::remove(aside.string() + side, ec);
    };
    drop();
    auto written = [&]() -> Result<> {
        auto table = data::Table::create(aside, structure.fields);
        HOST_TRY(table);
        data::Connection& c = table->connection();
        HOST_TRY(c.exec("PRAGMA journal_mode=OFF"));
        HOST_TRY(c.exec("PRAGMA synchronous=OFF"));
        const tf::Layout layout(structure, c.tableFormat());
        data::Transaction tx(c);
        HOST_TRY(tx.begun());
        std::string row = "(";
        for (std::size_t i = 0; i <= structure.fields.size(); ++i) row += i ? ", ?" : "?";
        row += ")";
        tf::RowInserts inserts(c, "INSERT INTO records(" + layout.columns + ", seq) VALUES ", row);
        HOST_TRY(inserts.prepared());
        std::int64_t seq = 0;
        std::vector<data::Record> converted(inserts.batch());
        for (std::size_t from = 0, rows = 0; from < records.size(); from += rows) {
            data::Stmt& q = inserts.next(records.size() - from, &rows);
            int p = 1;
            for (std::size_t k = 0; k < rows; ++k) {
                // An answer's values come from fields of the same types, so
                // they are stored as they are; only one of another kind is
                // converted.
                const data::Record* r = &records[from + k];
                if (!storedAsTheyAre(structure, *r)) {
                    auto prepared = tf::prepareRecord(structure, *r);
                    HOST_TRY(prepared);
                    converted[k] = std::move(prepared).value();
                    r = &converted[k];
                }
                for (std::size_t f = 0; f < r->size(); ++f) tf::bindValue(q, p++, structure.fields[f].type, (*r)[f], false);
                q.bindInt(p++, seq += tf::kSeqGap);
            }
            if (auto done = q.step(); !done) return tf::writeFailure(done.failure(), structure, rows == 1 ? &records[from] : nullptr);
            q.reset();
        }
        return tx.commit();
    }();
    if (written) {
        int fd = ::open(aside.c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0)
            written = fail("the answer could not be written: " + std::string(std::strerror(errno)));
        if (fd >= 0) ::close(fd);
    }
    if (written) {
        fs::rename(aside, file, ec);
        if (ec) written = fail("the answer could not take its place " + file.string() + ": " + ec.message());
    }
    if (!written) {
        drop();
        return written;
    }
    data::stampCounterFor(file)->fetch_add(1);  // handles on the old answer read the new one
    return {};
}

}  // namespace host::query
