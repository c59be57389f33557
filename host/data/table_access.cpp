// TableAccess, the one way to a table of either kind: the kind a file is of, its
// opening and creation, its side files, and what every kind shares.
#include "host/data/table_access.h"

#include "host/core/text.h"
#include "host/data/dbase/dbase_table.h"
#include "host/data/record_check.h"
#include "host/data/sqlite_table.h"

namespace host::data {

namespace fs = std::filesystem;

TableKind tableKindOf(const fs::path& file) {
    return textEquals(file.extension().string(), ".dbf", true) ? TableKind::Dbase : TableKind::Sqlite;
}

bool TableAccess::textFits(int field, const std::string& text) const {
    const auto& fields = structure().fields;
    if (field < 0 || field >= static_cast<int>(fields.size())) return false;
    const FieldType& t = fields[static_cast<std::size_t>(field)].type;
    return t.code != 'A' || Size(text) <= t.width;
}

Result<> TableAccess::updateRecordAsRead(const Record& readAs, const Record& r) {
    Result<> written = transaction([&]() -> Result<> {
        HOST_TRY(checkUnchanged(*this, readAs));
        return updateRecord(r);
    });
    if (!written && (written.kind() == FailureKind::ChangedByOther || written.kind() == FailureKind::DeletedByOther))
        noteOutsideChange(path());
    return written;
}

Result<std::unique_ptr<TableAccess>> openTable(const fs::path& file) {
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
    if (tableKindOf(file) == TableKind::Dbase) {
        auto defs = dbase::DbaseTable::fieldsFor(fields);
        if (!defs) return defs.failure();
        auto f = dbase::DbfFile::create(file, std::move(*defs));
        if (!f) return f.failure();
        return {};
    }
    HOST_TRY(Table::create(file, fields));
    return {};
}

std::vector<fs::path> sideFilesOf(const fs::path& file) {
    std::vector<fs::path> out;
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
