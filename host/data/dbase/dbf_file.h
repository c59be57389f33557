// One dBASE table file (.dbf) with its memo file (.dbt) and code page file
// (.cpg): records read by number and written in place.
//
// Writes are made so that a kill at any moment leaves the file readable with
// either the old or the new record: a record is written first (one write of
// its bytes), the header (record count, date of the last update) last, each
// synced to the disk in that order when syncing is on (it is by default).
// A changed memo goes to new blocks of the memo file before the record
// points at it. A failed open or a refused write changes no byte.
//
// Two programs may share the file: every write holds a write lock on the
// whole file (raw_file.h) for its time, waiting for another holder as long
// as a busy table of the host's own is waited for, and reads the header
// again under it, so a record goes after every other program's appends and
// no write puts back a smaller record count. A write of many records (a
// pack, a query's changes through withWriteLock) saves the old bytes in the
// table's rollback file first (rollback_file.h); one left by a program that
// died is played back by the next write or open, under the lock. Readers
// take no lock; programs that take none are not kept out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/data/dbase/code_page.h"
#include "host/data/dbase/dbf_format.h"
#include "host/data/dbase/memo_file.h"
#include "host/data/dbase/raw_file.h"
#include "host/data/structure.h"

namespace host::data::dbase {

// The file beside `file` with the same stem and the extension `ext` (".dbt",
// ".cpg"), letter case ignored; nullopt when there is none.
std::optional<std::filesystem::path> sideFile(const std::filesystem::path& file, const std::string& ext);

// The side files that belong to a dBASE file and go with it when it is
// deleted: its memo file when its header says it has memos, its code page
// file and its rollback file when there is one. Empty for a file that is
// not a dBASE table.
std::vector<std::filesystem::path> ownSideFiles(const std::filesystem::path& file);

// The code page a file's text is in: its .cpg, else its driver byte, else
// cp1252. Fails for a code page the host cannot read.
Result<CodePage> codePageOf(const std::filesystem::path& file, std::uint8_t driver);

class DbfFile {
public:
    // Opens a table for reading and writing (for reading only when the file
    // may not be written). Fails, writing nothing, for a file that is not a
    // dBASE III/IV table, a truncated one, an unknown code page, or a memo
    // file that is missing.
    static Result<DbfFile> open(const std::filesystem::path& file);
    // Makes a new table with no records (a memo file beside it when a field
    // is a memo). Replaces an existing dBASE table; refuses any other file.
    static Result<DbfFile> create(const std::filesystem::path& file, std::vector<DbfField> fields,
                                  CodePage cp = CodePage::Cp1252, bool dBase4 = false);

    DbfFile(DbfFile&&) noexcept;
    DbfFile& operator=(DbfFile&&) noexcept;
    ~DbfFile();

    const std::filesystem::path& path() const { return path_; }
    const DbfHeader& header() const { return header_; }
    const std::vector<DbfField>& fields() const { return header_.fields; }
    CodePage codePage() const { return cp_; }
    bool writable() const { return writable_; }
    // Writes wait for the disk (on by default; off for bulk work in tests).
    void setSync(bool on) { sync_ = on; }

    // Takes in what another handle or program wrote: the record count, or
    // the whole file when it was replaced (packed, created anew).
    Result<> refresh();

    // What a reader compares to see another program's writes: the file's
    // state and the record count its header holds now, taken with one fstat
    // and one read of the header's count. Takes nothing in (see refresh).
    struct Look {
        RawFile::State file;
        std::uint32_t count = 0;
        bool operator==(const Look&) const = default;
    };
    Result<Look> look() const;

    // Records in the file, deleted ones included; numbers are 0-based.
    std::uint32_t recordCount() const { return header_.recordCount; }

    // `count` records' bytes from `first` on, flag byte included, one after
    // the other (for reading many at once).
    Result<> readRaw(std::uint32_t first, std::uint32_t count, std::string& out) const;
    // The same into `count` records' room at `to`.
    Result<> readRaw(std::uint32_t first, std::uint32_t count, char* to) const;
    static bool rawDeleted(std::string_view raw) { return !raw.empty() && raw[0] == '*'; }
    // A record's values from its bytes; memo texts read from the memo file.
    // A memo that can't be read (its block past the end of the memo file, a
    // damaged length) reads blank, so that the record's other values show;
    // unreadable() says why, and a write of the record keeps its pointer.
    Result<Record> decode(std::string_view raw) const;
    // One field's value from a record's bytes, read as decode reads it.
    Value decodeField(std::string_view raw, std::size_t field) const;
    // Why the memo of field `field` in a record's bytes can't be read;
    // nullopt when it can, or the field holds no memo. `quick` only looks
    // where the memo starts (for going over many records).
    std::optional<std::string> unreadable(std::string_view raw, std::size_t field, bool quick = false) const;

    Result<bool> isDeleted(std::uint32_t index) const;
    Result<Record> read(std::uint32_t index) const;

    // Whether write (with `index`) or append (without) would take these
    // values; writes nothing.
    Result<> check(const Record& values, std::optional<std::uint32_t> index = std::nullopt);
    // Waits until every write so far is on the disk (after writes made with
    // syncing off).
    Result<> syncNow();

    // Replaces a record's values (its deletion flag stays).
    Result<> write(std::uint32_t index, const Record& values);
    // Adds a record at the end; gives its number.
    Result<std::uint32_t> append(const Record& values);
    Result<> setDeleted(std::uint32_t index, bool deleted);
    // Removes the deleted records for good, in place, through the
    // rollback file.
    Result<> pack();
    // Removes every record; the fields stay.
    Result<> empty();

    // Runs `work` holding the write lock, after taking in what other
    // programs wrote (the record count, a file put in place anew); the
    // writes above made inside it take the lock no further. Fails of kind
    // Busy when another program holds the file longer than a write waits.
    Result<> withWriteLock(const std::function<Result<>()>& work);
    // The memo file; empty when the table has none.
    const std::filesystem::path& memoPath() const { return memoPath_; }

private:
    DbfFile() = default;
    static Result<DbfFile> load(const std::filesystem::path& file);
    Result<std::string> encode(const Record& values, std::string_view old, bool writeMemos = true);
    Result<> writeHeader(std::uint32_t count);
    Result<> needWritable() const;
    Result<> takeLock();
    Result<> readCount();
    Result<> writeLocked(std::uint32_t index, const Record& values);
    Result<std::uint32_t> appendLocked(const Record& values);

    std::filesystem::path path_;
    RawFile file_;
    std::unique_ptr<MemoFile> memo_;
    DbfHeader header_;
    CodePage cp_ = CodePage::Cp1252;
    std::filesystem::path memoPath_;
    bool writable_ = false;
    bool sync_ = true;
    int lockDepth_ = 0;  // withWriteLock calls under way
};

}  // namespace host::data::dbase
