// A dBASE file behind the host's table interface. Records come in file
// order, deleted ones hidden; a new record goes to the end of the file;
// deleting sets a record's flag (pack() removes flagged records for good).
// The file has no key, no filter on key fields and no transactions: each
// write stands on its own, made under the file's write lock as dbf_file.h
// describes.
//
// Reading keeps up with other programs once an operation, not once a
// record: before it counts, moves to a number, searches or reads a page of
// records, a handle compares the file's state and its header's record
// count with what it saw last (one fstat and one read of the count), and
// reads the list of live records again when they differ. Counts and moves
// within a millisecond of a look share it: one keystroke counts the rows
// many times. A page, a search and each run of a scan read their records'
// bytes anew in one pread (the read window, record_window.h), and a
// deletion flag there that disagrees with the list reads the list again,
// so an in-place change shows whatever the file's times say. Stepping
// (next, prior) and reading the current record's fields go to the window
// and check nothing more, past the writes of this program's other handles,
// which a shared counter announces.
//
// Fields as the host sees them: C(n) is alpha of n bytes in the file's code
// page (A<n>), N and F are numbers (N), L logical, D date, M memo (text of
// any length, read from and written to the memo file). A number field wider
// than 15 significant digits is alpha, read-only, its text as stored.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/data/dbase/dbf_file.h"
#include "host/data/dbase/record_window.h"
#include "host/data/table_access.h"

namespace host::data::dbase {

class DbaseTable final : public TableAccess {
public:
    static Result<std::unique_ptr<DbaseTable>> open(const std::filesystem::path& file);

    // The host's structure of a dBASE file's fields.
    static Structure structureOf(const std::vector<DbfField>& fields);
    // The dBASE fields for a host structure; a time field has no dBASE type.
    static Result<std::vector<DbfField>> fieldsFor(const std::vector<FieldDef>& fields);

    TableKind kind() const override { return TableKind::Dbase; }
    const std::filesystem::path& path() const override { return file_.path(); }
    const Structure& structure() const override { return structure_; }
    std::optional<std::string> readOnlyReason(int field) const override;
    bool textFits(int field, const std::string& text) const override;
    std::optional<std::string> unreadableReason(int field) const override;
    Result<std::vector<std::string>> unreadableValues() const override;

    Result<> setFilter(const std::vector<Value>& leadingKeyValues) override;
    const std::vector<Value>& filter() const override { return filter_; }
    long nRecords() const override;
    long recNo() const override;
    bool hasRecord() const override;
    bool home() override;
    bool end() override;
    bool next() override;
    bool prior() override;
    bool moveToRecNo(long n) override;
    bool moveTo(const TableAccess& other) override;

    Result<std::optional<Record>> readRecord() const override;
    Value fieldValue(int field) const override;
    Result<std::vector<Record>> records(long fromRecNo, long count) const override;

    Result<bool> locate(const std::string& field, const Value& v) override;
    Result<bool> locatePattern(const std::string& field, const std::string& pattern) override;

    Result<> updateRecord(const Record& r) override;
    Result<> updateRecordAsRead(const Record& readAs, const Record& r) override;
    Result<> insertRecord(const Record& r) override;
    Result<> deleteRecord() override;

    Result<> empty() override;
    Result<> index(const std::vector<std::string>& keyFields) override;
    Result<> pack() override;

    unsigned long changeStamp() const override;
    bool hasTransactions() const override { return false; }
    Result<> transaction(const std::function<Result<>()>& work) override { return work(); }
    Result<std::unique_ptr<TableAccess>> reopen() const override;

    DbfFile& file() { return file_; }
    // The file's numbers (0-based) of the records seen, in order.
    const std::vector<std::uint32_t>& fileNumbers() const;
    // Turns values into the kinds of the fields, as writes take them.
    Result<Record> prepare(const Record& r) const;
    // The file's number (0-based) of the current record; -1 when there is none.
    long fileRecord() const;

private:
    // What readLive found of a run of records.
    enum class Run { Read, Stopped, Disagrees };

    explicit DbaseTable(DbfFile f);
    // Takes in other handles' and programs' writes: re-reads the list of live
    // records when the file changed since it was last read. Where the file
    // can't be read it gives the reason, and the next call reads it again.
    Result<> sync() const;
    // Reads the list again whatever the file's state says.
    Result<> resync() const;
    // sync() only when another handle of this program wrote since.
    Result<> keepUp() const;
    // sync() unless the file was looked at a moment ago: the counts and moves
    // of one operation (a keystroke counts the rows a dozen times) share a look.
    Result<> syncShared() const;
    Result<> rebuild() const;
    void noteOwnWrite();
    // The current record's bytes, from the window; a record outside it
    // fills it (a run of the scan), after sync().
    Result<std::string_view> currentBytes() const;
    Result<> fillWindowAt(std::uint32_t fileRecord, bool backwards) const;
    // Whether the window's deletion flags are those the list says.
    bool windowAgrees() const;
    // Reads the live records at positions [begin, end) (0-based) run by run
    // into the window and hands each to `visit` with its position, until
    // visit gives true (Stopped). Disagrees when a run's flags are not the
    // list's: the caller reads the list again and starts over.
    Result<Run> readLive(std::size_t begin, std::size_t end,
                         const std::function<bool(std::size_t, std::string_view)>& visit) const;
    // readLive over `count` records from position `begin` on, with sync()
    // first, and the list read again and `restart` called when it disagrees.
    Result<> readLiveChecked(long begin, long count,
                             const std::function<bool(std::size_t, std::string_view)>& visit,
                             const std::function<void()>& restart) const;
    Result<> update(const Record& r, const Record* readAs);
    Result<bool> seek(int field, const std::function<bool(const Value&)>& match);

    mutable DbfFile file_;
    Structure structure_;
    std::vector<Value> filter_;
    mutable std::vector<std::uint32_t> live_;  // file numbers of the records seen, in order
    mutable long pos_ = -1;                    // index into live_
    mutable std::uint32_t curFile_ = 0;        // file number of the current record
    mutable unsigned long seenStamp_ = 0;
    mutable std::optional<DbfFile::Look> seen_;  // the file as live_ was read from it; none: read again
    mutable std::uint32_t seenCount_ = 0;      // the file's record count live_ was read at
    mutable RecordWindow window_;
    mutable std::chrono::steady_clock::time_point lookedAt_;  // of the last look at the file
    mutable bool stepping_ = false;            // the last move was a step (next, prior)
    mutable std::uint32_t run_ = 0;            // records the window was last filled with
    std::shared_ptr<std::atomic<unsigned long>> stamp_;
};

}  // namespace host::data::dbase
