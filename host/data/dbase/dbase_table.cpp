// A dBASE file as a host table: its fields given host types, records in file
// order with deleted ones hidden, and each write made in place through DbfFile.
#include "host/data/dbase/dbase_table.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/core/text.h"
#include "host/core/work_limits.h"
#include "host/data/connection.h"
#include "host/data/pattern.h"
#include "host/data/record_check.h"

namespace host::data::dbase {

namespace {

FieldType hostType(const DbfField& f) {
    if (f.exactText()) return {'A', f.length};
    switch (f.type) {
        case 'C': return {'A', f.length};
        case 'N':
        case 'F': return {'N', 0, f.decimals};
        case 'L': return {'L', 0};
        case 'D': return {'D', 0};
        default: return {'M', 0};
    }
}

std::string statOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {};
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

constexpr std::uint32_t kReadBatch = 4096;  // records read at once when scanning

}  // namespace

Structure DbaseTable::structureOf(const std::vector<DbfField>& fields) {
    Structure s;
    for (const auto& d : fields) s.fields.push_back({d.name, hostType(d)});
    return s;
}

DbaseTable::DbaseTable(DbfFile f)
    : file_(std::move(f)), structure_(structureOf(file_.fields())), stamp_(stampCounterFor(file_.path())) {
    // A file that can't be read now is read again by the first read, which says why.
    rebuild().discard();
    if (!live_.empty()) {
        pos_ = 0;
        curFile_ = live_[0];
    }
}

Result<std::unique_ptr<DbaseTable>> DbaseTable::open(const std::filesystem::path& file) {
    auto f = DbfFile::open(file);
    if (!f) return f.failure();
    return std::unique_ptr<DbaseTable>(new DbaseTable(std::move(*f)));
}

Result<std::vector<DbfField>> DbaseTable::fieldsFor(const std::vector<FieldDef>& fields) {
    std::vector<DbfField> out;
    for (const auto& f : fields) {
        DbfField d;
        d.name = f.name;
        switch (f.type.code) {
            case 'A': d.type = 'C'; d.length = f.type.width > 254 ? 254 : f.type.width; break;
            case 'N': d.type = 'N'; d.length = 15; d.decimals = 4; break;
            case 'S': d.type = 'N'; d.length = 6; break;
            case 'I': d.type = 'N'; d.length = 11; break;
            case 'L': d.type = 'L'; d.length = 1; break;
            case 'D': d.type = 'D'; d.length = 8; break;
            case 'M': d.type = 'M'; d.length = 10; break;
            default: return fail("a dBASE table has no field type for " + f.name + " (" + f.type.text() + ")");
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::optional<std::string> DbaseTable::readOnlyReason(int field) const {
    if (field < 0 || field >= static_cast<int>(file_.fields().size())) return std::nullopt;
    const auto& f = file_.fields()[static_cast<std::size_t>(field)];
    if (f.exactText())
        return "the field " + f.name + " is read-only: its numbers are wider than the host's " +
               std::to_string(kMaxDigits) + " digits";
    if (!file_.writable()) return "the table " + path().filename().string() + " may only be read";
    return std::nullopt;
}

bool DbaseTable::textFits(int field, const std::string& text) const {
    if (field < 0 || field >= static_cast<int>(file_.fields().size())) return false;
    const auto& f = file_.fields()[static_cast<std::size_t>(field)];
    if (f.type != 'C') return TableAccess::textFits(field, text);
    return fitToBytes(file_.codePage(), text, f.length).size() == text.size();
}

std::optional<std::string> DbaseTable::unreadableReason(int field) const {
    // Only a memo lives outside the record's own bytes.
    if (field < 0 || field >= static_cast<int>(file_.fields().size()) ||
        file_.fields()[static_cast<std::size_t>(field)].type != 'M' || !sync() || pos_ < 0)
        return std::nullopt;
    std::string raw;
    if (!file_.readRaw(curFile_, 1, raw)) return std::nullopt;  // the read of the record says why
    auto why = file_.unreadable(raw, static_cast<std::size_t>(field));
    if (!why) return std::nullopt;
    return "record " + std::to_string(pos_ + 1) + ": " + *why;
}

Result<std::vector<std::string>> DbaseTable::unreadableValues() const {
    HOST_TRY(sync());
    std::vector<std::string> out;
    std::vector<std::size_t> memos;
    for (std::size_t i = 0; i < file_.fields().size(); ++i)
        if (file_.fields()[i].type == 'M') memos.push_back(i);
    if (memos.empty()) return out;
    std::string raw;
    const std::size_t size = file_.header().recordSize;
    const std::uint32_t n = file_.recordCount();
    long position = 0;  // among the records seen, as the view counts them
    for (std::uint32_t first = 0; first < n; first += kReadBatch) {
        const std::uint32_t count = std::min(kReadBatch, n - first);
        HOST_TRY(file_.readRaw(first, count, raw));
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::string_view record = std::string_view(raw).substr(std::size_t(k) * size, size);
            if (DbfFile::rawDeleted(record)) continue;
            ++position;
            for (std::size_t m : memos)
                if (auto why = file_.unreadable(record, m, true))
                    out.push_back("record " + std::to_string(position) + ": " + *why);
        }
    }
    return out;
}

// ---- keeping up with the file

Result<> DbaseTable::rebuild() const {
    live_.clear();
    fileState_ = statOf(file_.path());
    seenStamp_ = stamp_ ? stamp_->load() : 0;
    const std::uint32_t n = file_.recordCount();
    seenCount_ = n;
    live_.reserve(n);
    std::string raw;
    const std::size_t size = file_.header().recordSize;
    for (std::uint32_t first = 0; first < n; first += kReadBatch) {
        const std::uint32_t count = std::min(kReadBatch, n - first);
        if (auto r = file_.readRaw(first, count, raw); !r) {
            live_.clear();
            fileState_.clear();  // read again next time
            return r;
        }
        for (std::uint32_t k = 0; k < count; ++k)
            if (raw[k * size] != '*') live_.push_back(first + k);
    }
    return {};
}

Result<> DbaseTable::sync() const {
    if (stamp_->load() == seenStamp_ && statOf(file_.path()) == fileState_) return {};
    HOST_TRY(file_.refresh());
    const long oldPos = pos_;
    const bool had = pos_ >= 0;
    if (auto read = rebuild(); !read) {
        pos_ = -1;
        return read;
    }
    if (!had || live_.empty()) {
        pos_ = live_.empty() ? -1 : (had ? static_cast<long>(live_.size()) - 1 : 0);
    } else {
        auto it = std::lower_bound(live_.begin(), live_.end(), curFile_);
        if (it != live_.end() && *it == curFile_)
            pos_ = it - live_.begin();
        else
            pos_ = std::min<long>(oldPos, static_cast<long>(live_.size()) - 1);
    }
    if (pos_ >= 0) curFile_ = live_[static_cast<std::size_t>(pos_)];
    return {};
}

void DbaseTable::noteOwnWrite() {
    stamp_->fetch_add(1, std::memory_order_relaxed);
    seenStamp_ = stamp_->load();
    // Records other programs appended, taken in by the write's lock, are
    // not in the list yet: the next call reads it again.
    fileState_ = file_.recordCount() == seenCount_ ? statOf(file_.path()) : std::string();
}

// ---- position

// The position queries and moves have no reason to give: a file that can't
// be read shows no records (the reads say why).
long DbaseTable::nRecords() const {
    if (!sync()) return 0;
    return static_cast<long>(live_.size());
}

long DbaseTable::recNo() const {
    if (!sync()) return 0;
    return pos_ + 1;
}

bool DbaseTable::hasRecord() const {
    if (!sync()) return false;
    return pos_ >= 0;
}

const std::vector<std::uint32_t>& DbaseTable::fileNumbers() const {
    if (!sync()) live_.clear();
    return live_;
}

long DbaseTable::fileRecord() const {
    if (!sync()) return -1;
    return pos_ >= 0 ? static_cast<long>(curFile_) : -1;
}

bool DbaseTable::moveToRecNo(long n) {
    if (!sync()) return false;
    if (n < 1 || n > static_cast<long>(live_.size())) return false;
    pos_ = n - 1;
    curFile_ = live_[static_cast<std::size_t>(pos_)];
    return true;
}

bool DbaseTable::home() { return moveToRecNo(1); }
bool DbaseTable::end() { return moveToRecNo(static_cast<long>(nRecords())); }
bool DbaseTable::next() { return pos_ >= 0 && moveToRecNo(recNo() + 1); }
bool DbaseTable::prior() { return pos_ >= 0 && moveToRecNo(recNo() - 1); }

bool DbaseTable::moveTo(const TableAccess& other) {
    const auto* o = dynamic_cast<const DbaseTable*>(&other);
    if (!o) return false;
    const long at = o->fileRecord();
    if (at < 0 || !sync()) return false;
    auto it = std::lower_bound(live_.begin(), live_.end(), static_cast<std::uint32_t>(at));
    if (it == live_.end() || *it != static_cast<std::uint32_t>(at)) return false;
    pos_ = it - live_.begin();
    curFile_ = *it;
    return true;
}

Result<> DbaseTable::setFilter(const std::vector<Value>& leadingKeyValues) {
    if (!leadingKeyValues.empty()) return fail("a dBASE table has no key to filter on");
    filter_.clear();
    return {};
}

// ---- reading

Result<std::optional<Record>> DbaseTable::readRecord() const {
    HOST_TRY(sync());
    if (pos_ < 0) return std::optional<Record>();
    auto r = file_.read(curFile_);
    HOST_TRY(r);
    return std::optional<Record>(std::move(r).value());
}

Result<std::vector<Record>> DbaseTable::records(long fromRecNo, long count) const {
    HOST_TRY(sync());
    std::vector<Record> out;
    if (fromRecNo < 1 || count <= 0) return out;
    const std::size_t begin = static_cast<std::size_t>(fromRecNo - 1);
    const std::size_t end = std::min(live_.size(), begin + static_cast<std::size_t>(count));
    if (begin >= end) return out;
    out.reserve(end - begin);
    std::string raw;
    const std::size_t size = file_.header().recordSize;
    // Live records sit mostly side by side: read each run of them at once.
    for (std::size_t i = begin; i < end;) {
        std::size_t j = i + 1;
        while (j < end && live_[j] == live_[j - 1] + 1 && j - i < kReadBatch) ++j;
        HOST_TRY(file_.readRaw(live_[i], static_cast<std::uint32_t>(j - i), raw));
        for (std::size_t k = 0; k < j - i; ++k) {
            auto rec = file_.decode(std::string_view(raw).substr(k * size, size));
            HOST_TRY(rec);
            out.push_back(std::move(*rec));
        }
        i = j;
    }
    return out;
}

Result<bool> DbaseTable::seek(const std::function<bool(const Record&)>& match) {
    HOST_TRY(sync());
    const long n = static_cast<long>(live_.size());
    WorkSteps steps(256);
    for (long from = 1; from <= n; from += kReadBatch) {
        auto batch = records(from, kReadBatch);
        HOST_TRY(batch);
        for (std::size_t k = 0; k < batch->size(); ++k) {
            HOST_TRY(steps.step());  // a long search stops within the caller's limits (work_limits.h)
            if (match((*batch)[k])) return moveToRecNo(from + static_cast<long>(k));
        }
        if (batch->size() < kReadBatch) break;
    }
    return false;
}

Result<bool> DbaseTable::locate(const std::string& field, const Value& v) {
    auto idx = structure_.fieldIndex(field);
    if (!idx) return false;
    auto want = coerceTo(structure_.fields[static_cast<std::size_t>(*idx)], v);
    if (!want) return false;
    return seek([&](const Record& r) { return r[static_cast<std::size_t>(*idx)] == *want; });
}

Result<bool> DbaseTable::locatePattern(const std::string& field, const std::string& pattern) {
    auto idx = structure_.fieldIndex(field);
    if (!idx) return false;
    return seek([&](const Record& r) {
        const Value& v = r[static_cast<std::size_t>(*idx)];
        return matchesPattern(v.isString() ? v.asString() : plainText(v), pattern, true);
    });
}

// ---- writing

Result<Record> DbaseTable::prepare(const Record& in) const {
    if (in.size() != structure_.fields.size())
        return fail("a record of this table has " + std::to_string(structure_.fields.size()) + " fields");
    Record out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto& def = structure_.fields[i];
        if (file_.fields()[i].exactText()) {
            out.push_back(in[i]);  // the codec keeps it as stored, or refuses a change
            continue;
        }
        auto v = coerceTo(def, in[i]);
        if (!v) return fail("the value \"" + plainText(in[i]) + "\" does not fit the field " + def.name);
        out.push_back(std::move(*v));
    }
    return out;
}

Result<> DbaseTable::update(const Record& r, const Record* readAs) {
    const bool had = pos_ >= 0;
    const std::uint32_t was = curFile_;
    HOST_TRY(sync());
    if (readAs && had && (pos_ < 0 || curFile_ != was)) {
        // Another program deleted it (or packed the file) since it was read.
        noteOutsideChange(path());
        return deletedByOther();
    }
    if (pos_ < 0) return fail("there is no current record");
    auto rec = prepare(r);
    if (!rec) return rec.failure();
    Result<> written = file_.withWriteLock([&]() -> Result<> {
        if (readAs) {
            // The record as stored now, read under the lock the write holds.
            if (curFile_ >= file_.recordCount()) return deletedByOther();
            std::string raw;
            HOST_TRY(file_.readRaw(curFile_, 1, raw));
            if (DbfFile::rawDeleted(raw)) return deletedByOther();
            auto stored = file_.decode(raw);
            HOST_TRY(stored);
            if (*stored != *readAs) return changedByOther();
        }
        HOST_TRY(file_.write(curFile_, *rec));
        noteOwnWrite();
        return {};
    });
    if (!written && (written.kind() == FailureKind::ChangedByOther || written.kind() == FailureKind::DeletedByOther))
        noteOutsideChange(path());
    return written;
}

Result<> DbaseTable::updateRecord(const Record& r) { return update(r, nullptr); }

Result<> DbaseTable::updateRecordAsRead(const Record& readAs, const Record& r) { return update(r, &readAs); }

Result<> DbaseTable::insertRecord(const Record& r) {
    HOST_TRY(sync());
    auto rec = prepare(r);
    if (!rec) return rec.failure();
    return file_.withWriteLock([&]() -> Result<> {
        auto at = file_.append(*rec);
        if (!at) return at.failure();
        live_.push_back(*at);
        ++seenCount_;
        pos_ = static_cast<long>(live_.size()) - 1;
        curFile_ = *at;
        noteOwnWrite();
        return {};
    });
}

Result<> DbaseTable::deleteRecord() {
    HOST_TRY(sync());
    if (pos_ < 0) return fail("there is no current record");
    return file_.withWriteLock([&]() -> Result<> {
        HOST_TRY(file_.setDeleted(curFile_, true));
        live_.erase(live_.begin() + pos_);
        if (pos_ >= static_cast<long>(live_.size())) pos_ = static_cast<long>(live_.size()) - 1;
        if (pos_ >= 0) curFile_ = live_[static_cast<std::size_t>(pos_)];
        noteOwnWrite();
        return {};
    });
}

Result<> DbaseTable::empty() {
    HOST_TRY(file_.empty());
    live_.clear();
    seenCount_ = 0;
    pos_ = -1;
    noteOwnWrite();
    return {};
}

Result<> DbaseTable::index(const std::vector<std::string>&) {
    return fail("a dBASE table has no key: its records stay in file order");
}

Result<> DbaseTable::pack() {
    HOST_TRY(sync());
    const long oldPos = pos_;
    HOST_TRY(file_.pack());
    HOST_TRY(rebuild());
    pos_ = live_.empty() ? -1 : std::max(0L, std::min<long>(oldPos, static_cast<long>(live_.size()) - 1));
    if (pos_ >= 0) curFile_ = live_[static_cast<std::size_t>(pos_)];
    noteOwnWrite();
    return {};
}

unsigned long DbaseTable::changeStamp() const { return stamp_->load(); }

Result<std::unique_ptr<TableAccess>> DbaseTable::reopen() const {
    auto t = open(path());
    if (!t) return t.failure();
    (*t)->moveTo(*this);
    return std::unique_ptr<TableAccess>(std::move(*t));
}

}  // namespace host::data::dbase
