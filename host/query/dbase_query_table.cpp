// The query engine's view of a dBASE file. A dBASE file has no transactions,
// so a query's writes are kept here until commit: the rows it reads are the
// file's records with the query's own changes applied. The query holds the
// file's write lock from its first read to its last write (whileChanging);
// commit checks that every record the query
// changes or deletes is still stored as the query read it (another
// program's change in between fails the query, which changes nothing) and
// every changed and new record against the file (widths, code page,
// read-only fields), saves the old bytes in the table's rollback file,
// then flags the deleted records, rewrites the changed ones in place and
// appends the new ones; a failure puts the old bytes back, and a kill
// leaves them for the next open to put back. A query dropped before commit
// leaves the file untouched.
#include "host/data/connection.h"
#include "host/data/dbase/dbase_table.h"
#include "host/data/dbase/rollback_file.h"
#include "host/data/record_check.h"
#include "host/query/query_table.h"

namespace host::query {

namespace {

class DbaseQueryTable final : public QueryTable {
public:
    explicit DbaseQueryTable(std::unique_ptr<data::dbase::DbaseTable> t) : table_(std::move(t)) {}

    const data::Structure& structure() const override { return table_->structure(); }

    // Every field of every record: records are read whole, and the hint is not needed.
    Result<std::vector<data::Record>> readAll(const std::vector<int>&, const std::vector<Equality>&) override {
        if (!loaded_) HOST_TRY(load());
        std::vector<data::Record> out;
        out.reserve(rows_.size());
        read_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].removed) continue;
            out.push_back(rows_[i].values);
            read_.push_back(i);
        }
        return out;
    }

    // Records are read whole, a run of them at a time; once the query has
    // begun its change, its rows in memory are what it reads, their
    // positions named for remove and update as by readAll.
    Result<> scan(const std::vector<int>&, const Visit& visit) override {
        if (loaded_) {
            // Positions name the records as a readAll would give them.
            read_.clear();
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (!rows_[i].removed) read_.push_back(i);
            for (std::size_t i : read_) HOST_TRY(visit(rows_[i].values));
            return {};
        }
        const long n = table_->nRecords();
        for (long from = 1; from <= n; from += kScanRun) {
            auto read = table_->records(from, kScanRun);
            if (!read) return fail("the table could not be read: " + read.reason());
            for (const data::Record& r : *read) HOST_TRY(visit(r));
        }
        return {};
    }

    std::uintmax_t sizeHint() const override {
        std::error_code ec;
        auto size = std::filesystem::file_size(table_->path(), ec);
        return ec ? 0 : size;
    }

    Result<> whileChanging(const std::function<Result<>()>& work) override {
        return table_->file().withWriteLock(work);
    }

    Result<> begin() override { return loaded_ ? Result<>() : load(); }

    Result<> commit() override {
        auto& file = table_->file();
        Result<> done = file.withWriteLock([&] { return commitLocked(file); });
        if (wrote_ || done.kind() == FailureKind::ChangedByOther || done.kind() == FailureKind::DeletedByOther)
            data::stampCounterFor(file.path())->fetch_add(1);
        HOST_TRY(done);
        loaded_ = false;
        return {};
    }

    Result<> checkValue(int field, const Value& v) override {
        data::Record probe(table_->structure().fields.size());
        probe[field] = v;
        auto rec = table_->prepare(probe);
        HOST_TRY(rec);
        return table_->file().check(*rec);
    }

    // A removed row stays in its place, flagged, so that the positions of
    // the last read go on naming the same records.
    Result<> remove(std::size_t position) override {
        Row* r = rowAt(position);
        if (!r) return fail("no such record");
        r->removed = true;
        return {};
    }

    Result<> update(std::size_t position, const data::Record& record) override {
        Row* r = rowAt(position);
        if (!r) return fail("no such record");
        auto rec = table_->prepare(record);
        HOST_TRY(rec);
        r->values = std::move(rec).value();
        r->changed = true;
        return {};
    }

    Result<> insert(const data::Record& record) override {
        auto rec = table_->prepare(record);
        HOST_TRY(rec);
        rows_.push_back({std::nullopt, std::move(rec).value(), true, false, {}});
        return {};
    }

private:
    struct Row {
        std::optional<std::uint32_t> fileNo;  // none for a record the query adds
        data::Record values;
        bool changed = false;
        bool removed = false;
        data::Record readAs;  // the record as the query read it from the file
    };

    Row* rowAt(std::size_t position) {
        if (position >= read_.size() || rows_[read_[position]].removed) return nullptr;
        return &rows_[read_[position]];
    }

    Result<> load() {
        rows_.clear();
        read_.clear();
        const long n = table_->nRecords();
        auto read = table_->records(1, n);
        if (!read) return fail("the table could not be read: " + read.reason());
        auto records = std::move(read).value();
        const auto& numbers = table_->fileNumbers();
        if (records.size() != numbers.size()) return fail("the table changed while it was read");
        for (std::size_t i = 0; i < records.size(); ++i) {
            data::Record readAs = records[i];
            rows_.push_back({numbers[i], std::move(records[i]), false, false, std::move(readAs)});
        }
        loaded_ = true;
        return {};
    }

    // The record `n` is still stored as the query read it.
    static Result<> stillAsRead(data::dbase::DbfFile& file, std::uint32_t n, const data::Record& readAs) {
        if (n >= file.recordCount()) return data::deletedByOther();
        std::string raw;
        HOST_TRY(file.readRaw(n, 1, raw));
        if (data::dbase::DbfFile::rawDeleted(raw)) return data::deletedByOther();
        auto stored = file.decode(raw);
        HOST_TRY(stored);
        if (*stored != readAs) return data::changedByOther();
        return {};
    }

    // Under the lock: the checks, the rollback file, the writes.
    Result<> commitLocked(data::dbase::DbfFile& file) {
        const std::uint64_t head = file.header().headerSize, size = file.header().recordSize;
        data::dbase::RollbackFile::Ranges ranges;
        bool adds = false;
        for (const auto& r : rows_) {
            if (!r.changed && !r.removed) continue;
            if (r.fileNo) {
                HOST_TRY(stillAsRead(file, *r.fileNo, r.readAs));
                ranges.emplace_back(head + *r.fileNo * size, size);
            }
            if (r.removed) continue;
            adds = adds || !r.fileNo;
            HOST_TRY(file.check(r.values, r.fileNo));
        }
        if (ranges.empty() && !adds) return {};
        auto rollback = data::dbase::RollbackFile::save(file.path(), head, head + file.recordCount() * size,
                                                        std::move(ranges), file.memoPath());
        HOST_TRY(rollback);
        file.setSync(false);
        Result<> applied = apply(file);
        if (applied) applied = file.syncNow();
        file.setSync(true);
        if (!applied) {
            HOST_TRY(rollback->playBack());
            HOST_TRY(file.refresh());
            return applied;
        }
        return rollback->remove();
    }

    // Every write of a query's change to the file happens here.
    Result<> apply(data::dbase::DbfFile& file) {
        for (const auto& r : rows_) {
            if (!r.removed || !r.fileNo) continue;
            HOST_TRY(file.setDeleted(*r.fileNo, true));
            wrote_ = true;
        }
        for (const auto& r : rows_) {
            if (!r.changed || r.removed) continue;
            if (r.fileNo)
                HOST_TRY(file.write(*r.fileNo, r.values));
            else
                HOST_TRY(file.append(r.values));
            wrote_ = true;
        }
        return {};
    }

    static constexpr long kScanRun = 4096;

    std::unique_ptr<data::dbase::DbaseTable> table_;
    std::vector<Row> rows_;
    std::vector<std::size_t> read_;  // the row of each position of the last read
    bool loaded_ = false;
    bool wrote_ = false;
};

}  // namespace

Result<std::unique_ptr<QueryTable>> openDbaseQueryTable(const std::filesystem::path& file) {
    auto t = data::dbase::DbaseTable::open(file);
    if (!t) return t.failure();
    return std::unique_ptr<QueryTable>(std::make_unique<DbaseQueryTable>(std::move(t).value()));
}

}  // namespace host::query
