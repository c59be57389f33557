// Opening, creating, reading and writing one .dbf file with its memo and code
// page files, each write ordered so a kill leaves either the old or the new record.
#include "host/data/dbase/dbf_file.h"

#include "host/core/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <system_error>

#include "host/data/busy.h"
#include "host/data/dbase/rollback_file.h"

namespace host::data::dbase {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for a negative value, which a
    // byte above 127 is wherever char is signed.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Date today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Gives 0 when the path cannot be looked at. Callers compare the result with the inode of the open
// file, so a table that was moved away counts as replaced, and the load that follows reports why
// it cannot be opened.
std::uint64_t inodeOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_ino);
}

fs::path sibling(const fs::path& file, const std::string& ext) {
    // The side file's extension in the letter case of the table's own.
    const std::string own = file.extension().string();
    // Upper case needs an extension without any lower-case letter: T.DBF gives T.DBT, while T.Dbf
    // and a name without an extension get .dbt.
    bool upper = !own.empty();
    for (char c : own)
        if (std::islower(static_cast<unsigned char>(c))) upper = false;
    std::string e = ext;
    if (upper)
        for (auto& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::path p = file;
    p.replace_extension(e);
    return p;
}

}  // namespace

// Tries the name in the table's own letter case first, then walks the directory comparing stem and
// extension without regard to case, so Orders.dbf finds ORDERS.DBT on a case-sensitive file
// system. A directory that cannot be read gives the same answer as one without the file: none.
std::optional<fs::path> sideFile(const fs::path& file, const std::string& ext) {
    const fs::path preferred = sibling(file, ext);
    std::error_code ec;
    if (fs::is_regular_file(preferred, ec)) return preferred;
    const std::string stem = lower(file.stem().string());
    const std::string want = lower(ext);
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (lower(p.stem().string()) == stem && lower(p.extension().string()) == want && it->is_regular_file(ec))
            return p;
    }
    return std::nullopt;
}

std::vector<fs::path> ownSideFiles(const fs::path& file) {
    std::vector<fs::path> out;
    std::error_code ec;
    // The rollback file is looked for before the table is opened, so it is listed even when the
    // table cannot be read or parsed. Each early return below hands back what was found up to
    // there.
    if (const fs::path rollback = RollbackFile::pathFor(file); fs::exists(rollback, ec)) out.push_back(rollback);
    auto f = RawFile::open(file, RawFile::Access::ReadOnly);
    if (!f) return out;
    auto size = f->size();
    auto head = f->read(0, 0xFFFF);
    if (!size || !head) return out;
    auto h = parseHeader(*head, *size);
    if (!h) return out;
    if (h->hasMemo())
        if (auto m = sideFile(file, ".dbt")) out.push_back(*m);
    if (auto c = sideFile(file, ".cpg")) out.push_back(*c);
    return out;
}

// A .cpg file outranks the driver byte of the header. One that cannot be read or names an unknown
// code page is a failure, with no fallback to the driver, since text decoded in the wrong code
// page would show wrong characters.
Result<CodePage> codePageOf(const fs::path& file, std::uint8_t driver) {
    if (auto cpg = sideFile(file, ".cpg")) {
        auto f = RawFile::open(*cpg, RawFile::Access::ReadOnly);
        if (!f) return f.failure();
        auto text = f->read(0, 256);
        if (!text) return text.failure();
        if (auto cp = codePageFromCpg(*text)) return *cp;
        return fail("its code page file names \"" + *text + "\", which the host cannot read");
    }
    if (driver == 0) return CodePage::Cp1252;
    if (auto cp = codePageFromDriver(driver)) return *cp;
    return fail("its language driver " + std::to_string(driver) + " names a code page the host cannot read");
}

DbfFile::DbfFile(DbfFile&&) noexcept = default;
DbfFile& DbfFile::operator=(DbfFile&&) noexcept = default;
DbfFile::~DbfFile() = default;

Result<DbfFile> DbfFile::load(const fs::path& file) {
    DbfFile d;
    d.path_ = file;
    // Read-write is tried first and read-only second. writable_ keeps which one worked;
    // needWritable() and the memo file's access mode below depend on it.
    auto f = RawFile::open(file, RawFile::Access::ReadWrite);
    d.writable_ = f.ok();
    if (!f) f = RawFile::open(file, RawFile::Access::ReadOnly);
    if (!f) return f.failure();
    d.file_ = std::move(*f);
    std::error_code ec;
    if (fs::exists(RollbackFile::pathFor(file), ec)) {
        // A program died during a write of many records, or one is writing
        // now: under the lock (once that one is done) the old bytes go back.
        if (!d.writable_) return fail("a write to it was cut short, and it may only be read");
        // A Busy lock is not a failure here: another program holds it, so the load goes on without
        // recovering, and takeLock() recovers before a later write. The lock is released before
        // the result of recover is checked, so a failed recovery does not leave the file locked.
        if (auto locked = d.file_.lock(kBusyTimeoutMs)) {
            auto recovered = RollbackFile::recover(file);
            d.file_.unlock();
            HOST_TRY(recovered);
        } else if (locked.kind() != FailureKind::Busy) {
            return locked.failure();
        }
    }
    auto size = d.file_.size();
    if (!size) return size.failure();
    auto head = d.file_.read(0, 0xFFFF);
    if (!head) return head.failure();
    auto h = parseHeader(*head, *size);
    if (!h) return h.failure();
    d.header_ = std::move(*h);
    auto cp = codePageOf(file, d.header_.driver);
    if (!cp) return cp.failure();
    d.cp_ = *cp;
    if (d.header_.hasMemo()) {
        bool memoField = false;
        for (const auto& fd : d.header_.fields) memoField = memoField || fd.type == 'M';
        auto memoPath = sideFile(file, ".dbt");
        // Only a table with an M field needs its memo file. When the header announces a memo but
        // no field uses it, the load succeeds and memo_ stays null, which is why the other methods
        // test it before use.
        if (!memoPath && memoField) return fail("its memo file " + sibling(file, ".dbt").filename().string() + " is missing");
        if (memoPath) {
            auto m = MemoFile::open(*memoPath, d.header_.dBase4Memo(),
                                    d.writable_ ? RawFile::Access::ReadWrite : RawFile::Access::ReadOnly);
            if (!m) return m.failure();
            d.memo_ = std::make_unique<MemoFile>(std::move(*m));
            d.memoPath_ = *memoPath;
        }
    }
    return d;
}

Result<DbfFile> DbfFile::open(const fs::path& file) {
    auto d = load(file);
    if (!d) return fail(file.filename().string() + " cannot be opened as a dBASE table: " + d.reason());
    return d;
}

Result<DbfFile> DbfFile::create(const fs::path& file, std::vector<DbfField> fields, CodePage cp, bool dBase4) {
    std::error_code ec;
    // An existing file is replaced only if it loads as a dBASE table. Anything else at that path,
    // a damaged table included, is refused before a side file is touched.
    if (fs::exists(file, ec)) {
        auto old = load(file);
        if (!old) return fail(file.filename().string() + " is not a dBASE table; it is left as it is");
    }
    auto h = makeHeader(std::move(fields), dBase4, cp);
    if (!h) return h.failure();
    h->lastUpdate = today();
    if (h->hasMemo()) {
        // A side file already there in another letter case is reused under its own name, so no
        // second memo file differing only in case appears beside it. The code page file below is
        // chosen the same way.
        auto m = MemoFile::create(sideFile(file, ".dbt").value_or(sibling(file, ".dbt")), dBase4);
        if (!m) return m.failure();
    }
    const auto cpgPath = sideFile(file, ".cpg").value_or(sibling(file, ".cpg"));
    if (cp == CodePage::Latin1 || cp == CodePage::Utf8) {
        // Without it the table would be read back in another code page.
        auto c = RawFile::create(cpgPath);
        Result<> named = c ? c->write(0, cp == CodePage::Utf8 ? "UTF-8" : "ISO-8859-1") : Result<>(c.failure());
        if (!named) return fail("cannot write the code page file " + cpgPath.filename().string() + ": " + named.reason());
    } else {
        fs::remove(cpgPath, ec);  // an old one would name another code page
    }
    // The table itself last, in one step: a kill leaves the old one or the new.
    HOST_TRY(replaceFile(file, headerBytes(*h) + std::string(1, kFileEnd)));
    return open(file);
}

// Outside the lock, a different inode at the path means the table was replaced, and everything is
// loaded again: header, code page and memo. With the same inode only the record count is read
// anew. After a reload, views or references into the old header are no longer valid.
Result<> DbfFile::refresh() {
    // Under the lock the file is the one the lock is on (takeLock saw to it).
    if (lockDepth_ == 0 && inodeOf(path_) != file_.inode()) {
        auto again = load(path_);
        if (!again) return again.failure();
        // The loaded object brings its own sync_, so the caller's setting is carried over the
        // assignment. takeLock() does the same.
        const bool sync = sync_;
        *this = std::move(*again);
        sync_ = sync;
        return {};
    }
    return readCount();
}

// Refreshes the count alone; field layout, header size and record size stay as loaded. header_
// changes only after the size check passes, so a failure leaves the earlier count in place.
Result<> DbfFile::readCount() {
    auto size = file_.size();
    if (!size) return size.failure();
    auto head = file_.read(0, kHeaderBytes);
    if (!head) return head.failure();
    if (head->size() < kHeaderBytes) return fail("the file is truncated inside its header");
    std::uint32_t count = 0;
    // The count is stored low byte first at offset 4, so the loop starts with the high byte. Bytes
    // 44, 1, 0, 0 build up as 0, 0, 1, then 1 * 256 + 44 = 300.
    for (int k = 3; k >= 0; --k) count = count << 8 | static_cast<unsigned char>((*head)[4 + k]);
    // The product is taken in 64 bits, since a count times a record size can pass 32. With a
    // header of 97 bytes and 300 records of 20, the file needs at least 6097 bytes; the end mark
    // is not demanded.
    if (*size < header_.headerSize + std::uint64_t(count) * header_.recordSize)
        return fail("the file is truncated: its header announces " + std::to_string(count) + " records");
    header_.recordCount = count;
    return {};
}

// Leaves header_ untouched, so a caller can compare the result with an earlier look and decide for
// itself whether to refresh. The count is decoded as in readCount(), but not checked against the
// file's size.
Result<DbfFile::Look> DbfFile::look() const {
    Look l;
    auto st = file_.state();
    if (!st) return st.failure();
    l.file = *st;
    std::string count;  // four bytes: no allocation
    HOST_TRY(file_.readInto(4, 4, count));
    if (count.size() < 4) return fail("the file is truncated inside its header");
    for (int k = 3; k >= 0; --k) l.count = l.count << 8 | static_cast<unsigned char>(count[static_cast<std::size_t>(k)]);
    return l;
}

Result<> DbfFile::readRaw(std::uint32_t first, std::uint32_t count, std::string& out) const {
    // Testing first before subtracting keeps the unsigned difference from wrapping, and first +
    // count is never formed because it could overflow. With 10 records, first 8 and count 3 fails
    // as 3 > 2; first 10 and count 0 passes and reads nothing.
    if (first > header_.recordCount || count > header_.recordCount - first) return fail("no such record");
    const std::size_t bytes = std::size_t(count) * header_.recordSize;
    HOST_TRY(file_.readInto(header_.headerSize + std::uint64_t(first) * header_.recordSize, bytes, out));
    if (out.size() != bytes) return fail("the file is truncated");
    return {};
}

// The same read into the caller's memory, which must have room for count * recordSize bytes. The
// limit is the record count last read, so records appended since by another program are out of
// range until it is refreshed.
Result<> DbfFile::readRaw(std::uint32_t first, std::uint32_t count, char* to) const {
    if (first > header_.recordCount || count > header_.recordCount - first) return fail("no such record");
    const std::size_t bytes = std::size_t(count) * header_.recordSize;
    auto done = file_.readInto(header_.headerSize + std::uint64_t(first) * header_.recordSize, bytes, to);
    if (!done) return done.failure();
    if (*done != bytes) return fail("the file is truncated");
    return {};
}

Result<Record> DbfFile::decode(std::string_view raw) const {
    Record r;
    r.reserve(header_.fields.size());
    for (std::size_t i = 0; i < header_.fields.size(); ++i) r.push_back(decodeField(raw, i));
    return r;
}

Value DbfFile::decodeField(std::string_view raw, std::size_t field) const {
    const auto& f = header_.fields[field];
    // Byte 0 of a record is its deletion flag and field offsets count from the byte after it,
    // hence the 1. raw must start at the beginning of a record and hold all of it.
    Value v = dbase::decodeField(f, cp_, raw.substr(1 + f.offset, static_cast<std::size_t>(f.length)));
    if (f.type != 'M' || v.isBlank()) return v;
    if (!memo_) return Value::blank();
    auto text = memo_->read(static_cast<std::uint32_t>(v.asLongInt()));
    // For a memo field the decoded value is a block number, and the text is fetched from the memo
    // file. A memo that cannot be read comes out blank just like an empty one; unreadable() is
    // what tells the two apart.
    return !text || text->empty() ? Value::blank() : Value(dbase::decode(cp_, *text));
}

// No value means there is nothing to report: the field is no memo, its pointer is blank, or its
// text can be read. With quick set the block is only checked and the text is not read, so a fault
// that shows up only in reading the whole text goes unreported.
std::optional<std::string> DbfFile::unreadable(std::string_view raw, std::size_t field, bool quick) const {
    if (field >= header_.fields.size() || header_.fields[field].type != 'M') return std::nullopt;
    const auto& f = header_.fields[field];
    const Value pointer = dbase::decodeField(f, cp_, raw.substr(1 + f.offset, static_cast<std::size_t>(f.length)));
    if (pointer.isBlank()) return std::nullopt;
    if (!memo_) return "its memo file is missing";
    const auto block = static_cast<std::uint32_t>(pointer.asLongInt());
    if (quick) {
        auto starts = memo_->check(block);
        return starts ? std::nullopt : std::optional<std::string>(starts.reason());
    }
    auto text = memo_->read(block);
    return text ? std::nullopt : std::optional<std::string>(text.reason());
}

Result<bool> DbfFile::isDeleted(std::uint32_t index) const {
    std::string raw;
    HOST_TRY(readRaw(index, 1, raw));
    return rawDeleted(raw);
}

Result<Record> DbfFile::read(std::uint32_t index) const {
    std::string raw;
    HOST_TRY(readRaw(index, 1, raw));
    return decode(raw);
}

Result<> DbfFile::needWritable() const {
    if (!writable_) return fail(path_.filename().string() + " may only be read");
    return {};
}

// On success the lock is held on the file now at the path, an interrupted write has been rolled
// back and the record count is current. On failure the lock is not held.
Result<> DbfFile::takeLock() {
    for (int attempt = 0;; ++attempt) {
        HOST_TRY(file_.lock(kBusyTimeoutMs));
        // The lock belongs to the open file, not to its name. If the path leads elsewhere by now,
        // a write would land in a file nobody opens again, so the table is loaded anew and locked
        // again. Attempts run from 0 to 3: four locks and three reloads, then Busy.
        if (inodeOf(path_) == file_.inode()) break;
        // Another program put a new file in its place since it was read:
        // the lock and the write go to the file there now.
        file_.unlock();
        if (attempt == 3) return fail(kBusyReason, FailureKind::Busy);
        auto again = load(path_);
        if (!again) return again.failure();
        const bool sync = sync_;
        *this = std::move(*again);
        sync_ = sync;
    }
    Result<> ready = RollbackFile::recover(path_);
    // Another program may have appended or packed before the lock was granted. Without this count
    // an append would overwrite its records. It comes after recover, which can put the old header
    // back.
    if (ready) ready = readCount();
    if (!ready) file_.unlock();
    return ready;
}

// Calls nest: work that calls another writing method runs it under the lock already held, and only
// the outermost call unlocks. Taking the lock may replace the whole object, so work must read
// header_ itself and not rely on offsets or counts computed before.
Result<> DbfFile::withWriteLock(const std::function<Result<>()>& work) {
    HOST_TRY(needWritable());
    if (lockDepth_ > 0) return work();
    HOST_TRY(takeLock());
    lockDepth_ = 1;
    Result<> done = work();
    lockDepth_ = 0;
    file_.unlock();
    return done;
}

// Builds the full bytes of a record without writing it. An empty old stands for a new record,
// which starts as spaces and so is not deleted; otherwise the deletion flag and the bytes of
// unchanged fields come from old. With writeMemos false it is a dry run, and changed memos keep a
// pointer of 0.
Result<std::string> DbfFile::encode(const Record& values, std::string_view old, bool writeMemos) {
    if (values.size() != header_.fields.size())
        return fail("a record of this table has " + std::to_string(header_.fields.size()) + " fields");
    std::string raw(header_.recordSize, ' ');
    if (!old.empty()) raw[0] = old[0];
    // Every field is checked before a memo is written.
    std::vector<std::optional<std::string>> memos(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto& f = header_.fields[i];
        const std::string_view oldBytes = old.empty() ? std::string_view() : old.substr(1 + f.offset, f.length);
        std::string bytes;
        if (f.type == 'M' || f.exactText()) {
            Value before = Value::blank();
            if (!old.empty()) {
                before = dbase::decodeField(f, cp_, oldBytes);
                if (f.type == 'M' && !before.isBlank() && memo_) {
                    auto text = memo_->read(static_cast<std::uint32_t>(before.asLongInt()));
                    // An unreadable memo compares as blank, as decodeField() shows it. A record
                    // read and written back therefore keeps its old pointer instead of losing it.
                    before = text && !text->empty() ? Value(dbase::decode(cp_, *text)) : Value::blank();
                }
            }
            if (values[i] == before) {
                // A new record has blank as its value before, so a blank in a memo or read-only
                // number field becomes spaces, while any other value for the read-only field is
                // refused just below.
                bytes = old.empty() ? std::string(static_cast<std::size_t>(f.length), ' ') : std::string(oldBytes);
            } else if (f.exactText()) {
                return fail("The field " + f.name + " is read-only: its numbers are wider than the host's " +
                            std::to_string(kMaxDigits) + " digits");
            } else if (values[i].isBlank()) {
                bytes = memoPointer(f, 0);
            } else {
                if (!values[i].isString()) return fail("The memo field " + f.name + " takes text");
                auto text = dbase::encode(cp_, values[i].asString());
                if (!text) return fail("The field " + f.name + " cannot hold this text: " + text.reason());
                memos[i] = std::move(*text);
                // A placeholder: the real block number is known only after the append in the
                // second loop.
                bytes = memoPointer(f, 0);
            }
        } else if (!old.empty() && dbase::decodeField(f, cp_, oldBytes) == values[i]) {
            // An unchanged value keeps its bytes as they are: a number stored
            // with more decimals than its field gives, or by another program's
            // layout, is not rounded or reformatted by a write of its record.
            bytes = std::string(oldBytes);
        } else {
            auto b = encodeField(f, cp_, values[i]);
            if (!b) return b.failure();
            bytes = std::move(*b);
        }
        raw.replace(1 + f.offset, f.length, bytes);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!memos[i]) continue;
        if (!memo_) return fail("its memo file is missing");
        if (!writeMemos) continue;
        // Changed text goes to a new block, and the record in the file still points to the old one
        // until the caller writes the returned bytes. If this fails, the caller stops and the
        // stored record is unchanged.
        auto block = memo_->append(*memos[i], sync_);
        if (!block) return block.failure();
        const auto& f = header_.fields[i];
        raw.replace(1 + f.offset, f.length, memoPointer(f, *block));
    }
    return raw;
}

Result<> DbfFile::writeHeader(std::uint32_t count) {
    DbfHeader h = header_;
    h.recordCount = count;
    h.lastUpdate = today();
    const std::string prefix = headerPrefix(h);
    // Only the first eight bytes are written, and only if the prefix differs. A second update on
    // the same day with the same count thus writes nothing here. header_ takes the new values
    // after the write succeeded, so a failure does not leave it ahead of the file.
    if (prefix != headerPrefix(header_)) HOST_TRY(file_.write(0, prefix.substr(0, 8)));
    header_.recordCount = count;
    header_.lastUpdate = h.lastUpdate;
    return {};
}

// Runs the tests of a write without the lock and without changing the table or its memo. The
// answer holds for the moment only: the write reads the old record again under the lock.
Result<> DbfFile::check(const Record& values, std::optional<std::uint32_t> index) {
    HOST_TRY(needWritable());
    std::string old;
    if (index) HOST_TRY(readRaw(*index, 1, old));
    auto raw = encode(values, old, false);
    if (!raw) return raw.failure();
    return {};
}

Result<> DbfFile::syncNow() {
    HOST_TRY(file_.sync());
    if (memo_) HOST_TRY(memo_->sync());
    return {};
}

Result<> DbfFile::write(std::uint32_t index, const Record& values) {
    return withWriteLock([&] { return writeLocked(index, values); });
}

Result<> DbfFile::writeLocked(std::uint32_t index, const Record& values) {
    std::string old;
    // The old bytes are read under the lock, so fields left unchanged are kept as the file has
    // them now. Callers must hold the lock, as write() does.
    HOST_TRY(readRaw(index, 1, old));
    auto raw = encode(values, old);
    if (!raw) return raw.failure();
    // With a header of 97 bytes and records of 20, record 3 starts at 97 + 3 * 20 = 157. By this
    // point encode() has stored any changed memo, so the new pointer has its text before it
    // reaches the file.
    HOST_TRY(file_.write(header_.headerSize + std::uint64_t(index) * header_.recordSize, *raw));
    HOST_TRY(writeHeader(header_.recordCount));
    if (sync_) HOST_TRY(file_.sync());
    return {};
}

Result<std::uint32_t> DbfFile::append(const Record& values) {
    // The work under the lock returns only success or failure, so the new record's number leaves
    // through this variable.
    std::uint32_t at = 0;
    HOST_TRY(withWriteLock([&]() -> Result<> {
        auto added = appendLocked(values);
        HOST_TRY(added);
        at = *added;
        return {};
    }));
    return at;
}

Result<std::uint32_t> DbfFile::appendLocked(const Record& values) {
    // At this count, index + 1 would wrap to 0 and the header would announce an empty table.
    if (header_.recordCount == 0xFFFFFFFFu) return fail("the table is full");
    auto raw = encode(values, {});
    if (!raw) return raw.failure();
    const std::uint32_t index = header_.recordCount;
    raw->push_back(kFileEnd);
    // The record overwrites the old end mark and brings a new one. The count is raised only
    // afterwards: a kill in between leaves bytes past the announced records, which readers ignore,
    // whereas a count raised first could announce a record that is not there. With sync_ set, the
    // sync between the two holds that order on disk as well.
    HOST_TRY(file_.write(header_.headerSize + std::uint64_t(index) * header_.recordSize, *raw));
    if (sync_) HOST_TRY(file_.sync());
    HOST_TRY(writeHeader(index + 1));
    if (sync_) HOST_TRY(file_.sync());
    return index;
}

Result<> DbfFile::setDeleted(std::uint32_t index, bool deleted) {
    return withWriteLock([&]() -> Result<> {
    // The bound is tested inside the lock because takeLock() reads the count again; another
    // program may have packed the table since the caller got its number.
    if (index >= header_.recordCount) return fail("no such record");
    HOST_TRY(file_.write(header_.headerSize + std::uint64_t(index) * header_.recordSize, deleted ? "*" : " "));
    HOST_TRY(writeHeader(header_.recordCount));
    if (sync_) HOST_TRY(file_.sync());
    return {};
    });
}

// With a header of 97 bytes and five records of 20, numbers 1 and 3 deleted, first is 1 and kept
// holds records 2 and 4. Writing starts at 97 + 20 = 117, count becomes 3, and the file is cut to
// 117 + 40 + 1 = 158 bytes. Records behind a gap get new numbers, so numbers held from before no
// longer fit.
Result<> DbfFile::pack() {
    return withWriteLock([&]() -> Result<> {
        const std::uint64_t size = header_.recordSize;
        std::string all;
        HOST_TRY(readRaw(0, header_.recordCount, all));
        // The records from the first deleted one on move up over the gaps.
        std::uint32_t first = 0;
        while (first < header_.recordCount && all[first * size] != '*') ++first;
        // Without a deleted record nothing is written, not even the date in the header.
        if (first == header_.recordCount) return {};
        std::string kept;
        std::uint32_t count = first;
        for (std::uint64_t at = first * size; at < all.size(); at += size) {
            if (all[at] == '*') continue;
            kept.append(all, at, size);
            ++count;
        }
        const std::uint64_t from = header_.headerSize + first * size;
        const std::uint64_t end = header_.headerSize + std::uint64_t(header_.recordCount) * size;
        // The old bytes must be saved before the first one moves, since the move overwrites
        // records in place. A kill from here on leaves the rollback file, and the next load or
        // write lock puts the bytes back.
        auto rollback = RollbackFile::save(path_, header_.headerSize, end, {{from, end - from}}, memoPath_);
        HOST_TRY(rollback);
        auto moved = [&]() -> Result<> {
            HOST_TRY(file_.write(from, kept + std::string(1, kFileEnd)));
            HOST_TRY(writeHeader(count));
            HOST_TRY(file_.truncate(from + kept.size() + 1));
            return file_.sync();
        }();
        if (!moved) {
            if (auto back = rollback->playBack(); !back) return back.failure();
            // writeHeader() may already have set the smaller count in header_, so it is read again
            // from the restored file. The caller still gets the failure that stopped the move.
            HOST_TRY(readCount());
            return moved;
        }
        // Removed only after the sync inside the move: until the packed records are on disk, the
        // rollback file is the one way back.
        return rollback->remove();
    });
}

Result<> DbfFile::empty() {
    return withWriteLock([&]() -> Result<> {
        // The count goes to 0 first, so a kill in any later step leaves an empty table with
        // leftover bytes. The memo file is cleared last; done earlier, records still counted would
        // point to text that is gone.
        HOST_TRY(writeHeader(0));
        if (sync_) HOST_TRY(file_.sync());
        HOST_TRY(file_.write(header_.headerSize, std::string(1, kFileEnd)));
        HOST_TRY(file_.truncate(header_.headerSize + 1u));
        if (memo_) HOST_TRY(memo_->clear());
        return file_.sync();
    });
}

}  // namespace host::data::dbase
