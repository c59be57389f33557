// The rollback file of a dBASE table's many-record writes: the old bytes
// saved and synced before the write, played back after a failure or a kill.
//
// Layout (numbers little-endian): "ZORBELRB", the table's old length, the
// memo file's old length (all ones: no memo file), the number of ranges,
// then each range as its file (0 table, 1 memo), offset, length and bytes;
// last the mark "ZORBELOK" and an FNV-1a checksum of everything before it.
#include "host/data/dbase/rollback_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "host/data/dbase/dbf_file.h"
#include "host/data/dbase/raw_file.h"

namespace host::data::dbase {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[] = "ZORBELRB";
constexpr char kMark[] = "ZORBELOK";
// Zero cannot serve here, since it is the length of an empty memo file.
constexpr std::uint64_t kNoFile = ~std::uint64_t(0);
// MemoFile::append() changes the header and otherwise writes only past the old end, so these bytes
// and the old length are enough to undo it.
constexpr std::uint64_t kMemoHeader = 512;

void put64(std::string& out, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
}

std::uint64_t get64(std::string_view in, std::size_t at) {
    std::uint64_t v = 0;
    // Without the unsigned cast, a byte above 0x7F could be sign-extended and overwrite the higher
    // bits. The caller makes sure that 8 bytes are there.
    for (int k = 7; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(in[at + k]);
    return v;
}

// The product wraps at 64 bits. save() and parse() share this sum, so changing a constant makes
// rollback files already on disk read as damaged.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// A file's new or removed name lasts through a power loss only once its folder is synced. This is
// a best effort: a folder that cannot be opened is passed over.
void syncFolderOf(const fs::path& file) {
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

struct Range {
    int file;
    std::uint64_t offset;
    std::string bytes;
};

struct Saved {
    std::uint64_t tableLength = 0, memoLength = kNoFile;
    std::vector<Range> ranges;
};

// The saved bytes; nullopt for a file cut short before its mark.
Result<std::optional<Saved>> parse(std::string_view in) {
    // sizeof counts the closing zero of the literal, hence the 1 taken off; both come to 8.
    const std::size_t magic = sizeof kMagic - 1, mark = sizeof kMark - 1;
    // The smallest whole file is 8 + 24 + 8 + 8 = 48 bytes. No mark at the end means save() never
    // finished, so the write it was to protect had not begun and there is nothing to undo.
    if (in.size() < magic + 24 + mark + 8 || in.substr(0, magic) != kMagic ||
        in.substr(in.size() - mark - 8, mark) != kMark)
        return std::optional<Saved>();
    const std::size_t body = in.size() - mark - 8;
    // The mark is not part of the sum, just as in save(). A mismatch is a failure, not nullopt,
    // because recover() deletes the file on nullopt.
    if (checksum(in.substr(0, body)) != get64(in, in.size() - 8))
        return fail("its rollback file is damaged; the table and it are left as they are");
    Saved s;
    s.tableLength = get64(in, magic);
    s.memoLength = get64(in, magic + 8);
    const std::uint64_t n = get64(in, magic + 16);
    std::size_t at = magic + 24;
    for (std::uint64_t i = 0; i < n; ++i) {
        // 17 is the range's fixed part: 1 byte for the file, 8 for the offset and 8 for the
        // length.
        if (at + 17 > body) return fail("its rollback file is damaged; the table and it are left as they are");
        Range r;
        r.file = in[at];
        r.offset = get64(in, at + 1);
        const std::uint64_t len = get64(in, at + 9);
        at += 17;
        // Written as a subtraction because at + len could wrap for a huge length; the check above
        // keeps at within body.
        if (len > body - at) return fail("its rollback file is damaged; the table and it are left as they are");
        r.bytes = std::string(in.substr(at, len));
        at += len;
        s.ranges.push_back(std::move(r));
    }
    return std::optional<Saved>(std::move(s));
}

// Puts fixed bytes at fixed offsets, so it can be run again from the start if it is itself cut
// short.
Result<> writeBack(const fs::path& table, const Saved& s) {
    auto dbf = RawFile::open(table, RawFile::Access::ReadWrite);
    HOST_TRY(dbf);
    std::optional<RawFile> memo;
    if (s.memoLength != kNoFile) {
        // The rollback file records only that there was a memo file, not its path, so it is looked
        // up again beside the table.
        const auto m = sideFile(table, ".dbt");
        if (!m) return fail("its memo file is missing");
        auto f = RawFile::open(*m, RawFile::Access::ReadWrite);
        HOST_TRY(f);
        memo = std::move(*f);
    }
    for (const auto& r : s.ranges) {
        RawFile* to = r.file == 0 ? &*dbf : (memo ? &*memo : nullptr);
        if (to) HOST_TRY(to->write(r.offset, r.bytes));
    }
    // Cuts off what was appended since the save. The sync has to follow, because recover() deletes
    // the saved bytes once this function succeeds.
    HOST_TRY(dbf->truncate(s.tableLength));
    HOST_TRY(dbf->sync());
    if (memo) {
        HOST_TRY(memo->truncate(s.memoLength));
        HOST_TRY(memo->sync());
    }
    return {};
}

Result<std::string> readAll(const fs::path& file) {
    auto f = RawFile::open(file, RawFile::Access::ReadOnly);
    HOST_TRY(f);
    auto size = f->size();
    HOST_TRY(size);
    return f->read(0, static_cast<std::size_t>(*size));
}

}  // namespace

fs::path RollbackFile::pathFor(const fs::path& table) {
    // The name follows from the table's path alone, so recover() finds it after a restart:
    // data/A.DBF gives data/.A.DBF~zorbel-rollback.
    return table.parent_path() / ("." + table.filename().string() + "~zorbel-rollback");
}

RollbackFile::RollbackFile(RollbackFile&&) noexcept = default;
RollbackFile& RollbackFile::operator=(RollbackFile&&) noexcept = default;
RollbackFile::~RollbackFile() = default;

// Must return successfully before the first byte of the table or memo file is changed. The caller
// names the ranges it will overwrite; the header and the tail are added here.
Result<RollbackFile> RollbackFile::save(const fs::path& table, std::uint64_t headerBytes, std::uint64_t recordsEnd,
                                        Ranges ranges, const fs::path& memo) {
    auto dbf = RawFile::open(table, RawFile::Access::ReadOnly);
    HOST_TRY(dbf);
    auto length = dbf->size();
    HOST_TRY(length);
    std::string out = kMagic;
    put64(out, *length);
    std::optional<RawFile> memoFile;
    std::uint64_t memoLength = kNoFile;
    if (!memo.empty()) {
        auto m = RawFile::open(memo, RawFile::Access::ReadOnly);
        HOST_TRY(m);
        auto size = m->size();
        HOST_TRY(size);
        memoLength = *size;
        memoFile = std::move(*m);
    }
    put64(out, memoLength);
    ranges.emplace_back(0, headerBytes);
    // Bytes past the last record, such as the end mark, are overwritten by an append. With a
    // length of 1001 and recordsEnd 1000, this saves one byte at 1000.
    if (recordsEnd < *length) ranges.emplace_back(recordsEnd, *length - recordsEnd);
    // Has to equal the number of add() calls below, since parse() reads exactly that many ranges.
    put64(out, ranges.size() + (memoFile ? 1 : 0));
    auto add = [&](const RawFile& from, int file, std::uint64_t offset, std::uint64_t count) -> Result<> {
        auto bytes = from.read(offset, static_cast<std::size_t>(count));
        HOST_TRY(bytes);
        out.push_back(static_cast<char>(file));
        put64(out, offset);
        // Stores the count really read, so that parse() finds the next range even after a short
        // read.
        put64(out, bytes->size());
        out += *bytes;
        return {};
    };
    // Cuts each range to the file: with a length of 1000, 200 bytes at 900 become 100, and a range
    // at 1200 becomes empty. The inner min keeps the unsigned subtraction from wrapping.
    for (const auto& [offset, count] : ranges) HOST_TRY(add(*dbf, 0, offset, std::min(count, *length - std::min(offset, *length))));
    if (memoFile) HOST_TRY(add(*memoFile, 1, 0, std::min(kMemoHeader, memoLength)));
    out += kMark;
    put64(out, checksum(std::string_view(out).substr(0, out.size() - (sizeof kMark - 1))));

    RollbackFile r;
    r.path_ = pathFor(table);
    r.table_ = table;
    {
        // Empties a rollback file already at this path, so one left by a killed write has to go
        // through recover() before save() is called.
        auto f = RawFile::create(r.path_);
        HOST_TRY(f);
        auto w = f->write(0, out);
        if (w) w = f->sync();
        if (!w) {
            std::error_code ec;
            fs::remove(r.path_, ec);
            return fail("cannot write the rollback file " + r.path_.filename().string() + ": " + w.reason());
        }
    }
    // The name must be on disk too before the caller writes, or a power loss could leave a changed
    // table with no rollback file.
    syncFolderOf(r.path_);
    r.open_ = true;
    return r;
}

// Makes the write final: afterwards it can no longer be undone, so the table and memo file should
// be synced first. If removal fails, open_ stays true and the call can be repeated.
Result<> RollbackFile::remove() {
    if (!open_) return {};
    std::error_code ec;
    fs::remove(path_, ec);
    if (ec) return fail("cannot remove the rollback file " + path_.filename().string() + ": " + ec.message());
    open_ = false;
    syncFolderOf(path_);
    return {};
}

Result<> RollbackFile::playBack() {
    if (!open_) return {};
    // Undoes from the file on disk, by the same path as after a kill. On failure open_ stays true
    // and the error is passed on.
    HOST_TRY(recover(table_));
    open_ = false;
    return {};
}

Result<> RollbackFile::recover(const fs::path& table) {
    const fs::path path = pathFor(table);
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    auto bytes = readAll(path);
    HOST_TRY(bytes);
    auto saved = parse(*bytes);
    HOST_TRY(saved);
    if (*saved) {
        // Returning here keeps the rollback file, so a later call can try again.
        if (auto back = writeBack(table, **saved); !back)
            return fail("a write cut short cannot be undone: " + back.reason());
    }
    // Reached after both files are restored and synced, or when the save was incomplete and the
    // table untouched.
    fs::remove(path, ec);
    if (ec) return fail("cannot remove the rollback file " + path.filename().string() + ": " + ec.message());
    syncFolderOf(path);
    return {};
}

}  // namespace host::data::dbase
