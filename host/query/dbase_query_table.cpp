// The query engine's view of a dBASE file. A dBASE file has no transactions,
// so a query's writes are kept here until commit, as changes laid over the
// file: the records it reads are the file's, read a run at a time, with the
// query's own changes applied, and only the records it changes or adds are
// held in memory. The query holds the file's write lock from its first read
// to its last write (whileChanging); commit checks that every record the
// query changes or deletes is still stored as the query read it (a
// program taking no lock that changed it in between fails the query, which
// changes nothing) and every changed and new record against the file
// (widths, code page, read-only fields), saves the old bytes in the table's
// rollback file, then flags the deleted records, rewrites the changed ones
// in place and appends the new ones; a failure puts the old bytes back, and
// a kill leaves them for the next open to put back. A query dropped before
// commit leaves the file untouched.
#include <cstdint>
#include <map>
#include <optional>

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
        std::vector<data::Record> out;
        read_.clear();
        HOST_TRY(each([&](std::uint64_t place, const data::Record& r) -> Result<> {
            out.push_back(r);
            read_.push_back(place);
            return {};
        }));
        return out;
    }

    // A table the query changes names its records for remove and update by
    // their positions in this read, as by readAll.
    Result<> scan(const std::vector<int>&, const Visit& visit) override {
        if (begun_) read_.clear();
        return each([&](std::uint64_t place, const data::Record& r) -> Result<> {
            if (begun_) read_.push_back(place);
            return visit(r);
        });
    }

    std::uintmax_t sizeHint() const override {
        std::error_code ec;
        auto size = std::filesystem::file_size(table_->path(), ec);
        return ec ? 0 : size;
    }

    Result<> whileChanging(const std::function<Result<>()>& work) override {
        return table_->file().withWriteLock(work);
    }

    Result<> begin() override {
        begun_ = true;
        return {};
    }

    Result<> commit() override {
        auto& file = table_->file();
        Result<> done = file.withWriteLock([&] { return commitLocked(file); });
        if (wrote_ || done.kind() == FailureKind::ChangedByOther || done.kind() == FailureKind::DeletedByOther)
            data::stampCounterFor(file.path())->fetch_add(1);
        HOST_TRY(done);
        changes_.clear();
        added_.clear();
        read_.clear();
        begun_ = false;
        return {};
    }

    Result<> checkValue(int field, const Value& v) override {
        data::Record probe(table_->structure().fields.size());
        probe[field] = v;
        auto rec = table_->prepare(probe);
        HOST_TRY(rec);
        return table_->file().check(*rec);
    }

    Result<> remove(std::size_t position, const data::Record& asRead) override {
        auto place = placeAt(position);
        HOST_TRY(place);
        if (*place >= kAdded) {
            added_[*place - kAdded].reset();
            return {};
        }
        Change& change = changeOf(static_cast<std::uint32_t>(*place), asRead);
        change.removed = true;
        return {};
    }

    Result<> update(std::size_t position, const data::Record& record, const data::Record& asRead) override {
        auto place = placeAt(position);
        HOST_TRY(place);
        auto rec = table_->prepare(record);
        HOST_TRY(rec);
        if (*place >= kAdded) {
            added_[*place - kAdded] = std::move(rec).value();
            return {};
        }
        Change& change = changeOf(static_cast<std::uint32_t>(*place), asRead);
        change.values = std::move(rec).value();
        change.changed = true;
        return {};
    }

    Result<> insert(const data::Record& record) override {
        auto rec = table_->prepare(record);
        HOST_TRY(rec);
        added_.emplace_back(std::move(rec).value());
        return {};
    }

private:
    // A record of the file the query changed or deleted.
    struct Change {
        data::Record values;
        bool changed = false;
        bool removed = false;
        data::Record readAs;  // the record as the query read it before its first change
    };
    // A place names a record of the file by its number, or an added one
    // by kAdded and its index.
    static constexpr std::uint64_t kAdded = std::uint64_t(1) << 32;

    // Calls `visit` for every record as the query sees it, in the table's order.
    template <class Visit>
    Result<> each(Visit&& visit) {
        const long n = table_->nRecords();
        for (long from = 1; from <= n; from += kScanRun) {
            auto read = table_->records(from, kScanRun);
            if (!read) return fail("the table could not be read: " + read.reason());
            const auto& numbers = table_->fileNumbers();
            if (numbers.size() < static_cast<std::size_t>(from - 1) + read->size())
                return fail("the table changed while it was read");
            for (std::size_t i = 0; i < read->size(); ++i) {
                const std::uint32_t fileNo = numbers[static_cast<std::size_t>(from - 1) + i];
                auto it = changes_.find(fileNo);
                if (it == changes_.end()) {
                    HOST_TRY(visit(fileNo, (*read)[i]));
                } else if (!it->second.removed) {
                    HOST_TRY(visit(fileNo, it->second.values));
                }
            }
        }
        for (std::size_t i = 0; i < added_.size(); ++i)
            if (added_[i]) HOST_TRY(visit(kAdded + i, *added_[i]));
        return {};
    }

    Result<std::uint64_t> placeAt(std::size_t position) const {
        if (position >= read_.size()) return fail("no such record");
        const std::uint64_t place = read_[position];
        if (place >= kAdded ? !added_[place - kAdded] : changes_.count(static_cast<std::uint32_t>(place)) &&
                                                            changes_.at(static_cast<std::uint32_t>(place)).removed)
            return fail("no such record");
        return place;
    }

    // The change of a record of the file, made at its first write with the
    // record as the query read it.
    Change& changeOf(std::uint32_t fileNo, const data::Record& asRead) {
        auto [it, fresh] = changes_.try_emplace(fileNo);
        if (fresh) it->second.values = it->second.readAs = asRead;
        return it->second;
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
        for (const auto& [fileNo, c] : changes_) {
            if (!c.changed && !c.removed) continue;
            HOST_TRY(stillAsRead(file, fileNo, c.readAs));
            ranges.emplace_back(head + fileNo * size, size);
            if (!c.removed) HOST_TRY(file.check(c.values, fileNo));
        }
        bool adds = false;
        for (const auto& a : added_) {
            if (!a) continue;
            adds = true;
            HOST_TRY(file.check(*a, std::nullopt));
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
        for (const auto& [fileNo, c] : changes_) {
            if (!c.removed) continue;
            HOST_TRY(file.setDeleted(fileNo, true));
            wrote_ = true;
        }
        for (const auto& [fileNo, c] : changes_) {
            if (!c.changed || c.removed) continue;
            HOST_TRY(file.write(fileNo, c.values));
            wrote_ = true;
        }
        for (const auto& a : added_) {
            if (!a) continue;
            HOST_TRY(file.append(*a));
            wrote_ = true;
        }
        return {};
    }

    static constexpr long kScanRun = 4096;

    std::unique_ptr<data::dbase::DbaseTable> table_;
    std::map<std::uint32_t, Change> changes_;       // by file number
    std::vector<std::optional<data::Record>> added_;  // none: added, then removed
    std::vector<std::uint64_t> read_;               // the place of each position of the last read
    bool begun_ = false;
    bool wrote_ = false;
};

}  // namespace

Result<std::unique_ptr<QueryTable>> openDbaseQueryTable(const std::filesystem::path& file) {
    auto t = data::dbase::DbaseTable::open(file);
    if (!t) return t.failure();
    return std::unique_ptr<QueryTable>(std::make_unique<DbaseQueryTable>(std::move(t).value()));
}

}  // namespace host::query
