// A dBASE file as a host table: its fields given host types, records in file
// order with deleted ones hidden, and each write made in place through DbfFile.
#include "host/data/dbase/dbase_table.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "host/core/text.h"
#include "host/data/connection.h"
#include "host/data/pattern.h"
#include "host/data/record_check.h"

namespace host::data::dbase {

namespace {

FieldType hostType(const DbfField& f) {
    // Asked before the type, because such a field would otherwise become a number and lose digits.
    // As text of the stored width it keeps them all.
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

constexpr std::uint32_t kReadBatch = 4096;  // records read at once when going over the whole file
constexpr std::uint32_t kFirstRun = 16;     // records read for the current one after a move
// How long a look at the file serves the counts and moves that follow it.
constexpr auto kLookShared = std::chrono::milliseconds(1);

}  // namespace

// Fields keep the file's order, so one index serves both structure_.fields and file_.fields(); the
// rest of the class depends on that.
Structure DbaseTable::structureOf(const std::vector<DbfField>& fields) {
    Structure s;
    for (const auto& d : fields) s.fields.push_back({d.name, hostType(d)});
    return s;
}

DbaseTable::DbaseTable(DbfFile f)
    : file_(std::move(f)), structure_(structureOf(file_.fields())), stamp_(stampCounterFor(file_.path())) {
    // A file that can't be read now is read again by the first read, which says why.
    rebuild().discard();
    // A table with records opens on the first one that is not deleted.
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
            // Wider text fields are cut down to 254, so a host field of width 300 becomes one of
            // 254.
            case 'A': d.type = 'C'; d.length = f.type.width > 254 ? 254 : f.type.width; break;
            // Fifteen characters with 4 decimals and the point leave 10 for the sign and the
            // digits before the point.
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

// No value means the field may be changed, and a field number out of range gets that answer too.
// The field's own reason comes before the table's.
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
    // The text fits when nothing had to be cut. Ten "é" fit a field of length 10 in cp1252, but
    // not in a UTF-8 file, where they take 20 bytes.
    return fitToBytes(file_.codePage(), text, f.length).size() == text.size();
}

std::optional<std::string> DbaseTable::unreadableReason(int field) const {
    // Only a memo lives outside the record's own bytes.
    if (field < 0 || field >= static_cast<int>(file_.fields().size()) ||
        file_.fields()[static_cast<std::size_t>(field)].type != 'M' || !keepUp() || pos_ < 0)
        return std::nullopt;
    // This may read the list again and move the position, so the number in the message is taken
    // from pos_ afterwards.
    auto raw = currentBytes();
    if (!raw) return std::nullopt;  // the read of the record says why
    auto why = file_.unreadable(*raw, static_cast<std::size_t>(field));
    if (!why) return std::nullopt;
    return "record " + std::to_string(pos_ + 1) + ": " + *why;
}

Result<std::vector<std::string>> DbaseTable::unreadableValues() const {
    HOST_TRY(sync());
    std::vector<std::string> out;
    std::vector<std::size_t> memos;
    for (std::size_t i = 0; i < file_.fields().size(); ++i)
        if (file_.fields()[i].type == 'M') memos.push_back(i);
    // Without memo fields the file need not be read at all.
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
            // Deleted records are skipped before counting, so the numbers reported are those
            // recNo() gives and not places in the file.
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
    // Emptied first, and seen_ is set again only at the end: a rebuild that fails on the way
    // leaves no list that sync() could take for current.
    live_.clear();
    window_.clear();
    seen_.reset();
    // The state the list is read at: a write after it shows at the next look.
    auto now = file_.look();
    // Tried at most three times, so that a file which is being appended to all the time cannot
    // hold the caller here.
    for (int again = 0; now && now->count != file_.recordCount() && again < 3; ++again) {
        // Appended to since the header was read: the count and the look agree first.
        HOST_TRY(file_.refresh());
        now = file_.look();
    }
    if (!now) return now.failure();
    // Taken before the records are read: a write counted during the reading makes the stamps
    // differ, and the next call reads again.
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
            return r;  // read again next time
        }
        // The first byte of a record is its deletion mark. Numbers are added in rising order,
        // which the binary searches over live_ need.
        for (std::uint32_t k = 0; k < count; ++k)
            if (raw[k * size] != '*') live_.push_back(first + k);
    }
    // If count and look still differ, seen_ stays empty and the next sync() rebuilds the list.
    if (now->count == n) seen_ = *now;
    return {};
}

// The list stands only if two tests pass: the shared counter has not moved since it was read, and
// the file looks the same as then. The counter is tested first because it costs no look at the
// file.
Result<> DbaseTable::sync() const {
    lookedAt_ = std::chrono::steady_clock::now();
    if (seen_ && stamp_->load() == seenStamp_) {
        auto now = file_.look();
        if (now && *now == *seen_) return {};
    }
    return resync();
}

// Lets calls that come in a row, such as nRecords() and then moveToRecNo(), share one look at the
// file. A change of the counter ends the sharing at once.
Result<> DbaseTable::syncShared() const {
    if (seen_ && stamp_->load() == seenStamp_ && std::chrono::steady_clock::now() - lookedAt_ < kLookShared)
        return {};
    return sync();
}

Result<> DbaseTable::resync() const {
    window_.clear();
    seen_.reset();
    HOST_TRY(file_.refresh());
    const long oldPos = pos_;
    const bool had = pos_ >= 0;
    if (auto read = rebuild(); !read) {
        // With no list there is no position; a later resync() that succeeds starts again at the
        // first record.
        pos_ = -1;
        return read;
    }
    if (!had || live_.empty()) {
        pos_ = live_.empty() ? -1 : (had ? static_cast<long>(live_.size()) - 1 : 0);
    } else {
        // The current record is found again by its number in the file. If it is gone, the position
        // stays and so falls on the record that followed: at position 5 of 10, still 5. If it was
        // the last, 9, it becomes 8.
        auto it = std::lower_bound(live_.begin(), live_.end(), curFile_);
        if (it != live_.end() && *it == curFile_)
            pos_ = it - live_.begin();
        else
            pos_ = std::min<long>(oldPos, static_cast<long>(live_.size()) - 1);
    }
    if (pos_ >= 0) curFile_ = live_[static_cast<std::size_t>(pos_)];
    return {};
}

// Checks only the shared counter, not the file, so that steps within a run stay cheap. Changes by
// other programs are noticed when sync() next looks.
Result<> DbaseTable::keepUp() const {
    if (seen_ && stamp_->load() == seenStamp_) return {};
    return sync();
}

void DbaseTable::noteOwnWrite() {
    // The counter is moved on and its new value taken over, so another table with the same counter
    // sees a change while this one does not take its own write for a foreign one.
    stamp_->fetch_add(1, std::memory_order_relaxed);
    seenStamp_ = stamp_->load();
    // Records other programs appended, taken in by the write's lock, are
    // not in the list yet: the next call reads it again.
    seen_.reset();
    // Callers that change the number of records must set seenCount_ first. Only when the counts
    // agree is the file's present state accepted as the one the list describes.
    if (file_.recordCount() == seenCount_)
        if (auto now = file_.look(); now && now->count == seenCount_) seen_ = *now;
}

// ---- the read window

bool DbaseTable::windowAgrees() const {
    const std::uint32_t first = window_.first(), end = first + window_.count();
    auto it = std::lower_bound(live_.begin(), live_.end(), first);
    for (std::uint32_t n = first; n < end; ++n) {
        const bool listed = it != live_.end() && *it == n;
        if (listed) ++it;
        if (listed == DbfFile::rawDeleted(window_.record(n))) return false;
    }
    return true;
}

Result<> DbaseTable::fillWindowAt(std::uint32_t fileRecord, bool backwards) const {
    // A read after a move reads a few records; runs of steps read ever more,
    // up to the window's size, so a scan reads large runs and a view's
    // current record costs little.
    const std::uint32_t full = RecordWindow::recordsFor(file_.header().recordSize);
    // After a move 16 records are read; while stepping, the next fills read 32, 64 and so on up to
    // the window's size.
    const std::uint32_t most = std::min(full, stepping_ ? std::max(kFirstRun, run_ * 2) : kFirstRun);
    run_ = most;
    const std::uint32_t total = file_.recordCount();
    if (fileRecord >= total) return fail("no such record");
    std::uint32_t first = fileRecord;
    // Going backwards the window ends at the wanted record: for record 100 and a run of 16 it
    // starts at 85. Near the start it begins at 0, and the comparison keeps the unsigned
    // subtraction from wrapping.
    if (backwards) first = fileRecord + 1 >= most ? fileRecord + 1 - most : 0;
    return window_.fill(file_, first, std::min(most, total - first));
}

// The bytes returned lie in window_ and hold only until it is filled again or cleared. The call
// can also change pos_ and curFile_ through sync(), so callers test pos_ again afterwards.
Result<std::string_view> DbaseTable::currentBytes() const {
    if (window_.covers(curFile_)) return window_.record(curFile_);
    // A new run: the file is looked at once for it.
    const bool backwards = window_.count() > 0 && curFile_ < window_.first();
    for (int attempt = 0;; ++attempt) {
        // Later attempts force a new reading of the list, because sync() would find the file
        // unchanged and keep the list that has just been contradicted.
        HOST_TRY(attempt == 0 ? sync() : resync());
        if (pos_ < 0) return fail("there is no current record");
        if (window_.covers(curFile_)) return window_.record(curFile_);
        HOST_TRY(fillWindowAt(curFile_, backwards));
        if (windowAgrees()) return window_.record(curFile_);
        // Another program deleted or brought back records without the file's
        // times showing it: the list is read again.
        if (attempt == 2) return fail("the file keeps changing while it is read; read it again");
    }
}

Result<DbaseTable::Run> DbaseTable::readLive(std::size_t begin, std::size_t end,
                                             const std::function<bool(std::size_t, std::string_view)>& visit) const {
    const std::uint32_t most = RecordWindow::recordsFor(file_.header().recordSize);
    for (std::size_t i = begin; i < end;) {
        // The live records of one window's span, read with their gaps.
        const std::uint32_t first = live_[i];
        std::size_t j = i + 1;
        while (j < end && live_[j] - first < most) ++j;
        // Reads from the first to the last live record of the span. With a window of 100 and live
        // records 3, 5, 90 and 110, the first span is 3 to 90, 88 records, and 110 begins the
        // next.
        HOST_TRY(window_.fill(file_, first, live_[j - 1] - first + 1));
        // Tested before this window's records are visited, but those of earlier windows have been
        // by then; the caller has to undo them.
        if (!windowAgrees()) return Run::Disagrees;
        // The visitor gets the position in live_ and the record's bytes, and ends the run by
        // returning true.
        for (std::size_t k = i; k < j; ++k)
            if (visit(k, window_.record(live_[k]))) return Run::Stopped;
        i = j;
    }
    return Run::Read;
}

Result<> DbaseTable::readLiveChecked(long begin, long count,
                                     const std::function<bool(std::size_t, std::string_view)>& visit,
                                     const std::function<void()>& restart) const {
    for (int attempt = 0;; ++attempt) {
        HOST_TRY(attempt == 0 ? sync() : resync());
        if (begin < 0 || count <= 0) return {};
        const std::size_t from = static_cast<std::size_t>(begin);
        // Worked out again on each attempt, since the list may have become shorter or longer. The
        // end is held to the list, so a caller may ask for more than there is.
        const std::size_t to = std::min(live_.size(), from + static_cast<std::size_t>(count));
        if (from >= to) return {};
        auto run = readLive(from, to, visit);
        HOST_TRY(run);
        if (*run != Run::Disagrees) return {};
        if (attempt == 2) return fail("the file keeps changing while it is read; read it again");
        // Lets the caller drop what it gathered, because the next attempt visits from the
        // beginning again.
        restart();
    }
}

// ---- position

// The position queries and moves have no reason to give: a file that can't
// be read shows no records (the reads say why).
long DbaseTable::nRecords() const {
    if (!syncShared()) return 0;
    return static_cast<long>(live_.size());
}

long DbaseTable::recNo() const {
    if (!keepUp()) return 0;
    // Counted from 1 among the records not deleted; with no current record pos_ is -1, which gives
    // 0.
    return pos_ + 1;
}

bool DbaseTable::hasRecord() const {
    if (!keepUp()) return false;
    return pos_ >= 0;
}

// Returns the list itself, so its contents change with later calls that sync or write. A file that
// cannot be read gives an empty list.
const std::vector<std::uint32_t>& DbaseTable::fileNumbers() const {
    if (!sync()) live_.clear();
    return live_;
}

long DbaseTable::fileRecord() const {
    if (!keepUp()) return -1;
    return pos_ >= 0 ? static_cast<long>(curFile_) : -1;
}

bool DbaseTable::moveToRecNo(long n) {
    // Ends a run of steps, so the next read is a small one.
    stepping_ = false;
    if (!syncShared()) return false;
    if (n < 1 || n > static_cast<long>(live_.size())) return false;
    pos_ = n - 1;
    curFile_ = live_[static_cast<std::size_t>(pos_)];
    return true;
}

bool DbaseTable::home() { return moveToRecNo(1); }

bool DbaseTable::end() {
    stepping_ = false;
    if (!syncShared() || live_.empty()) return false;
    pos_ = static_cast<long>(live_.size()) - 1;
    curFile_ = live_.back();
    return true;
}

// Between the ends only the shared counter is checked. At the last record sync() may reread the
// list and move pos_, which is why the bounds are tested a second time before stepping.
bool DbaseTable::next() {
    if (!keepUp() || pos_ < 0) return false;
    stepping_ = true;
    // At the last record the file is looked at for other programs' appends.
    if (pos_ + 1 >= static_cast<long>(live_.size()) && (!sync() || pos_ < 0 || pos_ + 1 >= static_cast<long>(live_.size())))
        return false;
    curFile_ = live_[static_cast<std::size_t>(++pos_)];
    return true;
}

bool DbaseTable::prior() {
    // Covers both no current record (-1) and the first one (0); neither has a record before it.
    if (!keepUp() || pos_ <= 0) return false;
    stepping_ = true;
    curFile_ = live_[static_cast<std::size_t>(--pos_)];
    return true;
}

bool DbaseTable::moveTo(const TableAccess& other) {
    const auto* o = dynamic_cast<const DbaseTable*>(&other);
    if (!o) return false;
    // The record is carried over by its number in the file, because the two tables may have read
    // their lists at different times and count positions differently.
    const long at = o->fileRecord();
    if (at < 0 || !syncShared()) return false;
    auto it = std::lower_bound(live_.begin(), live_.end(), static_cast<std::uint32_t>(at));
    if (it == live_.end() || *it != static_cast<std::uint32_t>(at)) return false;
    stepping_ = false;
    pos_ = it - live_.begin();
    curFile_ = *it;
    return true;
}

Result<> DbaseTable::setFilter(const std::vector<Value>& leadingKeyValues) {
    // An empty list of values is accepted, so that clearing a filter works as it does for other
    // tables.
    if (!leadingKeyValues.empty()) return fail("a dBASE table has no key to filter on");
    filter_.clear();
    return {};
}

// ---- reading

Result<std::optional<Record>> DbaseTable::readRecord() const {
    HOST_TRY(keepUp());
    if (pos_ < 0) return std::optional<Record>();
    auto raw = currentBytes();
    // Tested before the failure in `raw`, so that losing the last records gives an empty result
    // and not an error.
    if (pos_ < 0) return std::optional<Record>();  // another program took the last records away
    HOST_TRY(raw);
    auto r = file_.decode(*raw);
    HOST_TRY(r);
    return std::optional<Record>(std::move(r).value());
}

// Has no way to report a failure: a field out of range, no current record and a failed read all
// give a blank. readRecord() passes on the reason when decoding fails.
Value DbaseTable::fieldValue(int field) const {
    if (field < 0 || field >= static_cast<int>(file_.fields().size()) || !keepUp() || pos_ < 0) return Value();
    auto raw = currentBytes();
    if (!raw || pos_ < 0) return Value();
    return file_.decodeField(*raw, static_cast<std::size_t>(field));
}

Result<std::vector<Record>> DbaseTable::records(long fromRecNo, long count) const {
    std::vector<Record> out;
    Result<> failed;
    // The visitor can only stop the run, so a decoding failure is put aside in `failed` and
    // returned after it. When the run starts over, the records gathered are dropped, or they would
    // appear twice.
    HOST_TRY(readLiveChecked(
        fromRecNo - 1, count,
        [&](std::size_t, std::string_view raw) {
            auto rec = file_.decode(raw);
            if (!rec) {
                failed = rec.failure();
                return true;
            }
            out.push_back(std::move(*rec));
            return false;
        },
        [&] { out.clear(); }));
    HOST_TRY(failed);
    return out;
}

// The position changes only after a match, and the search begins at the first record, not at the
// current one. `field` must be a valid number.
Result<bool> DbaseTable::seek(int field, const std::function<bool(const Value&)>& match) {
    long found = -1;
    const auto at = static_cast<std::size_t>(field);
    // The count stands for "to the end"; half the largest long leaves room for adding the start to
    // it. Restarting has nothing to undo, since a match would have ended the run.
    HOST_TRY(readLiveChecked(
        0, std::numeric_limits<long>::max() / 2,
        [&](std::size_t pos, std::string_view raw) {
            if (!match(file_.decodeField(raw, at))) return false;
            found = static_cast<long>(pos);
            return true;
        },
        [] {}));
    if (found < 0) return false;
    stepping_ = false;
    pos_ = found;
    curFile_ = live_[static_cast<std::size_t>(found)];
    return true;
}

Result<bool> DbaseTable::locate(const std::string& field, const Value& v) {
    auto idx = structure_.fieldIndex(field);
    if (!idx) return false;
    auto want = coerceTo(structure_.fields[static_cast<std::size_t>(*idx)], v);
    // A value that cannot be turned into the field's type equals none of its values, so this is
    // "not found" and not a failure.
    if (!want) return false;
    return seek(*idx, [&](const Value& have) { return have == *want; });
}

Result<bool> DbaseTable::locatePattern(const std::string& field, const std::string& pattern) {
    auto idx = structure_.fieldIndex(field);
    if (!idx) return false;
    return seek(*idx, [&](const Value& v) {
        return matchesPattern(v.isString() ? v.asString() : plainText(v), pattern, true);
    });
}

// ---- writing

Result<Record> DbaseTable::prepare(const Record& in) const {
    // Values are matched to fields by place, so a record of another length is refused before
    // anything is written.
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
    // Noted before sync(), which may move the position to another record when this one is gone.
    const bool had = pos_ >= 0;
    const std::uint32_t was = curFile_;
    HOST_TRY(sync());
    // Only a caller that passes what it read gets this check: a new file number means the position
    // fell on a different record, which must not be overwritten in its place.
    if (readAs && had && (pos_ < 0 || curFile_ != was)) {
        // Another program deleted it (or packed the file) since it was read.
        noteOutsideChange(path());
        return deletedByOther();
    }
    if (pos_ < 0) return fail("there is no current record");
    auto rec = prepare(r);
    if (!rec) return rec.failure();
    // Comparing and writing under one lock leaves no moment in which another program that honours
    // the lock could change the record between the two.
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
        // The window may hold this record, and later reads are served from it, so its bytes are
        // read again.
        HOST_TRY(window_.reread(file_, curFile_));
        return {};
    });
    // Only these two failures tell of a change from outside; any other is simply returned.
    if (!written && (written.kind() == FailureKind::ChangedByOther || written.kind() == FailureKind::DeletedByOther))
        noteOutsideChange(path());
    return written;
}

Result<> DbaseTable::updateRecord(const Record& r) { return update(r, nullptr); }

Result<> DbaseTable::updateRecordAsRead(const Record& readAs, const Record& r) { return update(r, &readAs); }

// The record goes to the end of the file wherever the position was, and becomes the current one.
Result<> DbaseTable::insertRecord(const Record& r) {
    HOST_TRY(sync());
    auto rec = prepare(r);
    if (!rec) return rec.failure();
    return file_.withWriteLock([&]() -> Result<> {
        auto at = file_.append(*rec);
        if (!at) return at.failure();
        live_.push_back(*at);
        // Raised by one for this record only. If another program appended as well, the file's
        // count is higher, noteOwnWrite() leaves seen_ empty, and the next sync() picks up the
        // other record.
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
        // The window must show the new deletion mark, or windowAgrees() would find it at odds with
        // the shortened list.
        HOST_TRY(window_.reread(file_, curFile_));
        // The record stays in the file under its number, so the other entries remain right. The
        // position now falls on the record that followed; past the end it goes back by one, and
        // after the only record it becomes -1.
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
    window_.clear();
    // Set before noteOwnWrite(), which compares it with the file's count.
    seenCount_ = 0;
    pos_ = -1;
    noteOwnWrite();
    return {};
}

Result<> DbaseTable::index(const std::vector<std::string>&) {
    return fail("a dBASE table has no key: its records stay in file order");
}

// Packing gives the records new numbers in the file, so the current one is not looked up by
// curFile_. Its position among the undeleted records is kept instead, and curFile_ is taken from
// the new list.
Result<> DbaseTable::pack() {
    HOST_TRY(sync());
    const long oldPos = pos_;
    HOST_TRY(file_.pack());
    HOST_TRY(rebuild());
    pos_ = live_.empty() ? -1 : std::max(0L, std::min<long>(oldPos, static_cast<long>(live_.size()) - 1));
    if (pos_ >= 0) curFile_ = live_[static_cast<std::size_t>(pos_)];
    // Comes after rebuild(), which recorded the counter as it was before this change.
    noteOwnWrite();
    return {};
}

unsigned long DbaseTable::changeStamp() const { return stamp_->load(); }

// The new table has its own list and position. It moves to this one's record if it can; otherwise
// it stays on the first, where opening put it.
Result<std::unique_ptr<TableAccess>> DbaseTable::reopen() const {
    auto t = open(path());
    if (!t) return t.failure();
    (*t)->moveTo(*this);
    return std::unique_ptr<TableAccess>(std::move(*t));
}

}  // namespace host::data::dbase
