// A table (or view) on a PostgreSQL server behind the host's table interface.
//
// Records come in the host's key order, not the server's collation: an alpha
// key field orders by its text with letter case folded (ASCII and Latin-1,
// as the host folds), then by the exact text, both compared byte for byte,
// so that a server table and a .db copy of it list alike. A table without a
// primary key (and every view) is read only, in the server's order.
//
// A handle reads through a scrollable cursor held on the server (its rows
// stay there; the handle keeps one window of them), declared again after
// every write of this program to the table. Every write is one statement in
// a transaction of its own. The record check is the server's: an update or
// delete names the record's key and the row version it read (xmin), so a
// record changed or deleted by anyone since gives ChangedByOther or
// DeletedByOther and changes nothing. A unique key taken gives a
// KeyViolation, any other refusal the server's own message. Columns changed
// on the server while the table is open are refused at the next read or
// write, with the reason.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/data/server/server_catalog.h"
#include "host/data/server/server_link.h"
#include "host/data/table_access.h"

namespace host::data::server {

class ServerTable final : public TableAccess {
public:
    // Opens the table a server path names (server_path.h).
    static Result<std::unique_ptr<ServerTable>> open(const std::filesystem::path& file);
    ~ServerTable() override;

    TableKind kind() const override { return TableKind::Server; }
    const std::filesystem::path& path() const override { return path_; }
    const Structure& structure() const override { return structure_; }
    std::optional<std::string> readOnlyReason(int field) const override;
    std::optional<std::string> readOnlyTable() const override { return readOnly_; }
    bool readsOverConnection() const override { return true; }

    Result<> setFilter(const std::vector<Value>& leadingKeyValues) override;
    const std::vector<Value>& filter() const override { return filter_; }
    long nRecords() const override;
    long recNo() const override;
    bool hasRecord() const override { return recNo() > 0; }
    bool home() override;
    bool end() override;
    bool next() override;
    bool prior() override;
    bool moveToRecNo(long n) override;
    bool moveTo(const TableAccess& other) override;

    // The current record, read for a change: a later write of it is checked
    // against the row version read now.
    Result<std::optional<Record>> readRecord() const override;
    Value fieldValue(int field) const override;
    Result<std::vector<Record>> records(long fromRecNo, long count) const override;

    Result<bool> locate(const std::string& field, const Value& v) override;
    Result<bool> locatePattern(const std::string& field, const std::string& pattern) override;

    Result<> updateRecord(const Record& r) override;
    Result<> insertRecord(const Record& r) override;
    Result<> deleteRecord() override;
    Result<> checkStillAsRead(const Record& readAs) const override;

    Result<> empty() override;
    Result<> index(const std::vector<std::string>& keyFields) override;
    Result<> pack() override { return {}; }

    unsigned long changeStamp() const override { return stamp_->load(); }
    bool hasTransactions() const override { return false; }
    Result<> transaction(const std::function<Result<>()>& work) override { return work(); }
    Result<std::unique_ptr<TableAccess>> reopen() const override;

private:
    struct Row {
        Record values;
        std::vector<Param> key;  // the key columns' texts as read
        std::string xmin;        // the row version read
    };
    ServerTable(Link& link, Relation rel, Shape shape, std::filesystem::path path);

    // Declares the cursor again when the table was written since (or never).
    Result<> sync() const;
    Result<> declare() const;
    Result<const Row*> rowAt(long pos) const;
    Result<std::vector<Row>> fetch(long from, long count) const;
    Row rowOf(const Rows& rows, int i) const;
    Result<> checkShape() const;
    Result<> writable() const;
    // The position of the record with these key values in the order; 0 when
    // it is not among the records seen.
    Result<long> positionOf(const std::vector<Param>& key) const;
    std::string orderBy() const;
    std::string whereFilter() const;
    std::string keyTest(int firstParam) const;
    void wrote();
    // " RETURNING" list of a write: the row's version, then its key.
    std::string returningVersionAndKey() const;
    // Stands on the row a write returned (its version and key, as
    // returningVersionAndKey lists them) and follows the write.
    Result<> landOnWritten(const Rows& done);
    // The values in the fields' kinds, checked to fit; those equal to `old`'s stay as read.
    Result<Record> prepare(const Record& in, const Record* old) const;
    Result<> probeAfterMiss(const Row& row) const;
    Result<bool> seek(const std::function<bool(const Record&)>& match);

    Link* link_;
    Relation rel_;
    Shape shape_;
    std::string table_;  // the relation, quoted with its schema
    std::filesystem::path path_;
    Structure structure_;
    std::optional<std::string> readOnly_;
    std::vector<Value> filter_;
    std::shared_ptr<std::atomic<unsigned long>> stamp_;

    std::string cursor_;
    mutable bool declared_ = false;
    mutable unsigned long generation_ = 0;  // the link's, when the cursor was declared
    mutable unsigned long seenStamp_ = 0;
    mutable long count_ = 0;
    mutable long pos_ = 0;
    mutable long windowStart_ = 0;  // position of window_[0]
    mutable std::vector<Row> window_;
    mutable std::optional<std::string> broken_;  // why the table can no longer be read or written
    mutable std::optional<std::string> acceptedXmin_;  // a change the record check showed and the user took
    // The record last read for a change (readRecord) or written here: its
    // key and the row version then. A write of that record is checked
    // against it, not against a newer version the handle read since, so
    // values read before another program's change never go over it.
    struct Served {
        std::vector<Param> key;
        std::string xmin;
    };
    mutable std::optional<Served> served_;
    std::string versionToCheck(const Row& row) const;
};

}  // namespace host::data::server
