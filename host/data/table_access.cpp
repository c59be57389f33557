// TableAccess, the one way to a table of either kind: the kind a file is of, its
// opening and creation, its side files, and what every kind shares.
#include "host/data/table_access.h"

#include "host/core/text.h"
#include "host/data/dbase/dbase_table.h"
#include "host/data/record_check.h"
#include "host/data/server/server_catalog.h"
#include "host/data/server/server_path.h"
#include "host/data/server/server_table.h"
#include "host/data/sqlite_table.h"

namespace host::data {

namespace fs = std::filesystem;

// The server test comes first, so a server path whose name ends in .dbf is still a server table.
// T.DBF is Dbase, and a name without an extension falls to Sqlite.
TableKind tableKindOf(const fs::path& file) {
    if (server::isServerPath(file)) return TableKind::Server;
    return textEquals(file.extension().string(), ".dbf", true) ? TableKind::Dbase : TableKind::Sqlite;
}

// An index outside the structure fits nothing, and a field that is not alpha takes text of any
// length here. An alpha field of width 10 takes 10 characters and refuses the 11th.
bool TableAccess::textFits(int field, const std::string& text) const {
    const auto& fields = structure().fields;
    if (field < 0 || field >= static_cast<int>(fields.size())) return false;
    const FieldType& t = fields[static_cast<std::size_t>(field)].type;
    return t.code != 'A' || Size(text) <= t.width;
}

Result<> TableAccess::checkStillAsRead(const Record& readAs) const {
    // A handle of its own reads the record from the file as it is now: this
    // one may serve it from the rows it read before, which another
    // program's write does not touch.
    auto fresh = reopen();
    // Failing to reopen or read tells nothing about the record itself, so both failures are given
    // as Busy, whatever kind they had, and updateRecordAsRead does not take them for an outside
    // change.
    if (!fresh) return fail(fresh.reason(), FailureKind::Busy);
    auto read = (*fresh)->readRecord();
    if (!read) return fail(read.reason(), FailureKind::Busy);
    const std::optional<Record>& stored = *read;
    if (!stored) return deletedByOther();
    if (*stored != readAs) return changedByOther();
    return {};
}

// The check and the write share one transaction call; a failed check returns from the callback
// before updateRecord is reached, and its kind comes through to the test below.
Result<> TableAccess::updateRecordAsRead(const Record& readAs, const Record& r) {
    Result<> written = transaction([&]() -> Result<> {
        HOST_TRY(checkStillAsRead(readAs));
        return updateRecord(r);
    });
    if (!written && (written.kind() == FailureKind::ChangedByOther || written.kind() == FailureKind::DeletedByOther))
        noteOutsideChange(path());
    return written;
}

// The concrete handle is moved into a base pointer, and a failure is handed on whole, so its kind
// survives.
Result<std::unique_ptr<TableAccess>> openTable(const fs::path& file) {
    if (tableKindOf(file) == TableKind::Server) {
        auto t = server::ServerTable::open(file);
        if (!t) return t.failure();
        return std::unique_ptr<TableAccess>(std::move(*t));
    }
    if (tableKindOf(file) == TableKind::Dbase) {
        auto t = dbase::DbaseTable::open(file);
        if (!t) return t.failure();
        return std::unique_ptr<TableAccess>(std::move(*t));
    }
    auto t = SqliteTable::open(file);
    if (!t) return t.failure();
    return std::unique_ptr<TableAccess>(std::move(*t));
}

Result<> createTable(const fs::path& file, const std::vector<FieldDef>& fields) {
    if (auto sp = server::parseServerPath(file)) {
        auto name = server::tableNameOf(sp->name);
        if (!name) return fail("a server holds tables only: " + sp->name + " names none");
        auto link = server::Link::of(sp->uri);
        HOST_TRY(link);
        return server::createRelation(**link, *name, fields);
    }
    if (tableKindOf(file) == TableKind::Dbase) {
        // The field definitions are translated before the file is created, so a structure dBASE
        // cannot hold fails without touching an existing file.
        auto defs = dbase::DbaseTable::fieldsFor(fields);
        if (!defs) return defs.failure();
        auto f = dbase::DbfFile::create(file, std::move(*defs));
        if (!f) return f.failure();
        return {};
    }
    HOST_TRY(Table::create(file, fields));
    return {};
}

// The suffix is appended to the whole name, so a.db gives a.db-journal. The three SQLite names are
// listed without asking whether they exist.
std::vector<fs::path> sideFilesOf(const fs::path& file) {
    std::vector<fs::path> out;
    if (server::isServerPath(file)) return out;
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        fs::path p = file;
        p += side;
        out.push_back(p);
    }
    if (tableKindOf(file) == TableKind::Dbase)
        for (auto& p : dbase::ownSideFiles(file)) out.push_back(p);
    return out;
}

}  // namespace host::data
