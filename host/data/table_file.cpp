// The schema of a table file: its structure table, the record store each
// layout makes for a structure, and the SQL pieces (Layout) that cursors and
// queries build their statements from; opening, creating and rekeying a table.
#include "host/data/table_file.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "host/core/text.h"

namespace host::data::tablefile {

namespace {

// Alpha columns of the first layout compare by the host collation; those of
// the present one byte for byte, their order coming from the sort keys.
std::string columnType(const FieldType& t, int format) {
    switch (t.code) {
        case 'A':
        // Alpha and memo columns share one SQL type; only the first layout gives them the host
        // collation.
        case 'M': return format == 1 ? std::string("TEXT COLLATE ") + kHostCollation : "TEXT";
        case 'N': return "REAL";
        default: return "INTEGER";
    }
}

// CREATE TABLE for a record store of this structure under the name `table`.
std::string createRecordsSql(const Structure& s, const std::vector<int>& key, const std::string& table,
                             int format) {
    // With key field 0 alpha and field 1 a number, the present layout gives (c0 TEXT, c1 REAL,
    // c0_key TEXT, PRIMARY KEY(c0_key, c0)) WITHOUT ROWID. expectedColumns must follow any change
    // made here, or openTable refuses the new files.
    std::string sql = "CREATE TABLE " + table + "(";
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        if (i) sql += ", ";
        sql += column(static_cast<int>(i)) + " " + columnType(s.fields[i].type, format);
    }
    // An unkeyed store keeps SQLite's rowid, which Layout needs to identify a record and to break
    // ties between equal seq values.
    if (key.empty()) return sql + ", seq INTEGER NOT NULL)";
    std::string pk;
    for (int k : key) {
        // The folded text stands before the text itself in the primary key: records sort by the
        // fold, while two texts that differ but fold alike can still both be stored.
        if (format >= 2 && s.fields[k].type.code == 'A') {
            sql += ", " + sortKeyColumn(k) + " TEXT";
            pk += (pk.empty() ? "" : ", ") + sortKeyColumn(k);
        }
        pk += (pk.empty() ? "" : ", ") + column(k);
    }
    // In a WITHOUT ROWID table SQLite refuses NULL in primary key columns, which is how a blank
    // key value comes to fail with a NOT NULL error.
    return sql + ", PRIMARY KEY(" + pk + ")) WITHOUT ROWID";
}

// The columns of a record store, with their place in the primary key (0:
// not in it), as createRecordsSql makes them.
std::vector<std::pair<std::string, int>> expectedColumns(const Structure& s, const std::vector<int>& key,
                                                         int format) {
    std::vector<std::pair<std::string, int>> out;
    for (std::size_t i = 0; i < s.fields.size(); ++i) out.emplace_back(column(static_cast<int>(i)), 0);
    if (key.empty()) {
        out.emplace_back("seq", 0);
        return out;
    }
    int pos = 0;
    // Positions count from 1 across both columns of a sort-keyed field. A key of field 2 (alpha)
    // and then field 0 (a number) gives c2_key 1, c2 2, c0 3. The data columns were added first,
    // so index k still finds its own column after sort keys are appended.
    for (int k : key) {
        if (format >= 2 && s.fields[k].type.code == 'A') out.emplace_back(sortKeyColumn(k), ++pos);
        out[static_cast<std::size_t>(k)].second = ++pos;
    }
    return out;
}

std::string notATable(const std::filesystem::path& file, const std::string& detail) {
    return file.string() + " is not a table (" + detail + ")";
}

// Gives the key values quoted and separated by commas, for messages. Key fields the record is too
// short to hold are left out, and the result is empty for an unkeyed structure.
std::string keyText(const Structure& s, const Record& r) {
    std::string t;
    for (const auto& k : s.key) {
        auto idx = s.fieldIndex(k);
        if (!idx || *idx >= static_cast<int>(r.size())) continue;
        if (!t.empty()) t += ", ";
        t += "\"" + plainText(r[*idx]) + "\"";
    }
    return t;
}

}  // namespace

// Columns are named by field position, so a field's own name needs no quoting in SQL and may hold
// any characters; it is stored as a value in zorbel_fields.
std::string column(int field) { return "c" + std::to_string(field); }
std::string sortKeyColumn(int field) { return column(field) + "_key"; }

// Code here that dereferences fieldIndex for key names relies on these rules: each key name must
// belong to a field, and to a different one each time.
Result<> checkStructure(const Structure& s) {
    if (s.fields.empty()) return fail("a table needs at least one field");
    if (s.fields.size() > 1000) return fail("a table holds at most 1000 fields");
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        const auto& f = s.fields[i];
        if (trim(f.name).empty()) return fail("field " + std::to_string(i + 1) + " has no name");
        if (!isValidUtf8(f.name)) return fail("the name of field " + std::to_string(i + 1) + " is not valid UTF-8");
        // The type's text must parse back to a type with the same code; the width is not compared.
        if (!FieldType::parse(f.type.text()) || FieldType::parse(f.type.text())->code != f.type.code)
            return fail("the field " + f.name + " has an unknown type");
        for (std::size_t j = 0; j < i; ++j)
            if (textEquals(s.fields[j].name, f.name, true)) return fail("the field name " + f.name + " occurs twice");
    }
    // Duplicates are found by field index rather than by spelling, so two spellings that
    // fieldIndex resolves to the same field count as one.
    std::set<int> seen;
    for (const auto& k : s.key) {
        auto idx = s.fieldIndex(k);
        if (!idx) return fail("the key names the field " + k + ", which the table does not have");
        if (!seen.insert(*idx).second) return fail("the key names the field " + k + " twice");
        if (s.fields[static_cast<std::size_t>(*idx)].type.code == 'M')
            return fail("the field " + k + " is a memo, which cannot be a key field");
    }
    return {};
}

// Checks go from the cheapest to the most detailed: application id, format version, field list,
// key, then the columns of the record store. Each later step relies on the earlier ones, and the
// connection is handed out only when all have passed.
Result<std::unique_ptr<Connection>> openTable(const std::filesystem::path& file, Structure* structure) {
    auto opened = Connection::open(file, Connection::Mode::Existing);
    HOST_TRY(opened);
    std::unique_ptr<Connection> c = std::move(opened).value();

    auto q = c->prepare("PRAGMA application_id");
    if (!q) return fail(notATable(file, q.reason()));
    Result<bool> row = q->step();
    if (!row || !*row) return fail(notATable(file, row ? "no table structure in it" : row.reason()));
    // A SQLite database made for another purpose can be read this far and is refused by its id.
    if (q->integer(0) != kApplicationId) return fail(notATable(file, "no table structure in it"));
    q = Stmt();

    q = c->prepare("PRAGMA user_version");
    if (!q || !(row = q->step()) || !*row || q->integer(0) > kFormatVersion)
        return fail(notATable(file, "made by a newer version of the host"));
    // Every version from 2 up to kFormatVersion is handled as layout 2, so a further layout needs
    // its own case here.
    const int format = q->integer(0) < 2 ? 1 : 2;  // 0: the first layout, before it was numbered
    q = Stmt();

    q = c->prepare("SELECT pos, name, type, key_pos FROM zorbel_fields ORDER BY pos");
    if (!q) return fail(notATable(file, "no table structure in it"));
    Structure s;
    std::vector<std::pair<std::int64_t, std::string>> keys;
    while ((row = q->step()) && *row) {
        // Positions must run 0, 1, 2 without a gap, because a field's index in the structure is
        // also the number in its column name.
        if (q->integer(0) != static_cast<std::int64_t>(s.fields.size()) || q->type(1) != SQLITE_TEXT)
            return fail(notATable(file, "its structure is damaged"));
        auto type = FieldType::parse(std::string(q->text(2)));
        if (!type) return fail(notATable(file, "unknown field type " + std::string(q->text(2))));
        s.fields.push_back({std::string(q->text(1)), *type});
        // A NULL key_pos means the field is not in the key. The others are collected with their
        // position, since rows come in field order and not in key order.
        if (q->type(3) != SQLITE_NULL) keys.emplace_back(q->integer(3), s.fields.back().name);
    }
    // The loop ends both at the last row and on an error; only the Result tells the two apart.
    if (!row) return fail(notATable(file, row.reason()));
    q = Stmt();
    // After sorting, key positions must be exactly 0 to n-1: positions 0 and 2, or 0 and 0, fail
    // at the second entry.
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].first != static_cast<std::int64_t>(i)) return fail(notATable(file, "its key is damaged"));
        s.key.push_back(keys[i].second);
    }
    // This must come before the key names are turned into indexes below, where fieldIndex is
    // dereferenced without a test.
    if (auto fits = checkStructure(s); !fits) return fail(notATable(file, fits.reason()));

    // The record store must have the columns the structure implies.
    q = c->prepare("PRAGMA table_info(records)");
    if (!q) return fail(notATable(file, q.reason()));
    // In table_info, column 1 is the name and column 5 the place in the primary key, 0 when not in
    // it: the same pairs expectedColumns builds. A missing records table yields no rows and so
    // fails the comparison.
    std::vector<std::pair<std::string, int>> columns;
    while ((row = q->step()) && *row) columns.emplace_back(std::string(q->text(1)), static_cast<int>(q->integer(5)));
    if (!row) return fail(notATable(file, row.reason()));
    std::vector<int> key;
    for (const auto& k : s.key) key.push_back(*s.fieldIndex(k));
    auto want = expectedColumns(s, key, format);
    // Sorting both lists makes the order of columns in the file irrelevant. Names and key places
    // are compared, declared types and collations are not.
    std::sort(columns.begin(), columns.end());
    std::sort(want.begin(), want.end());
    const bool fine = columns == want;
    if (!fine) return fail(notATable(file, "its records do not match its structure"));
    // The connection remembers the layout, and rebuildForKey reads it back from there. A caller
    // that needs no structure passes null.
    c->setTableFormat(format);
    if (structure) *structure = std::move(s);
    return c;
}

// Replaces whatever records and structure the database holds, and opens no transaction itself:
// createTable wraps it in one so that a failure leaves no half-written schema. Key names must
// belong to fields, as checkStructure demands.
Result<> writeSchema(Connection& c, const Structure& s) {
    HOST_TRY(c.exec("DROP TABLE IF EXISTS records; DROP TABLE IF EXISTS zorbel_fields;"
                    "CREATE TABLE zorbel_fields(pos INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,"
                    " key_pos INTEGER)"));
    {
        // The enclosing block ends the INSERT statement before the schema statements further down
        // run.
        auto prepared = c.prepare("INSERT INTO zorbel_fields(pos, name, type, key_pos) VALUES(?, ?, ?, ?)");
        HOST_TRY(prepared);
        Stmt& ins = *prepared;
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            ins.bindInt(1, static_cast<std::int64_t>(i));
            ins.bindText(2, s.fields[i].name);
            ins.bindText(3, s.fields[i].type.storedText());
            // NULL is bound first and replaced when the field is found in the key; without it, a
            // field would keep the key position bound for the row before.
            ins.bindNull(4);
            for (std::size_t k = 0; k < s.key.size(); ++k)
                if (s.fieldIndex(s.key[k]) == static_cast<int>(i)) ins.bindInt(4, static_cast<std::int64_t>(k));
            HOST_TRY(ins.step());
            ins.reset();
        }
    }
    std::vector<int> key;
    for (const auto& k : s.key) key.push_back(*s.fieldIndex(k));
    std::string sql = createRecordsSql(s, key, "records", kFormatVersion);
    // Index entries end in the rowid, so this index serves the whole order "seq, rowid" of an
    // unkeyed table.
    if (key.empty()) sql += "; CREATE INDEX records_seq ON records(seq)";
    sql += "; PRAGMA application_id = " + std::to_string(kApplicationId) +
           "; PRAGMA user_version = " + std::to_string(kFormatVersion);
    HOST_TRY(c.exec(sql));
    c.setTableFormat(kFormatVersion);
    return {};
}

// A regular file of zero length counts as a creation that never got anywhere, and createTable may
// replace it. A missing file, a directory or a size that cannot be read gives false.
bool isUnfinishedTable(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    return std::filesystem::file_size(file, ec) == 0 && !ec;
}

// The table is built under a temporary name beside its final place and then renamed, so an
// interruption leaves no partial table under the real name, and the rename stays within one
// directory.
Result<std::unique_ptr<Connection>> createTable(const std::filesystem::path& file, const Structure& s) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The empty suffix stands for the file itself. Errors are ignored, as most of these files
    // usually do not exist.
    auto removeWithSideFiles = [&](const fs::path& p) {
        for (const char* side : {"", "-journal", "-wal", "-shm"}) fs::remove(fs::path(p.string() + side), ec);
    };
    const fs::path tmp = file.string() + ".creating";
    removeWithSideFiles(tmp);  // what a kill during an earlier creation left
    {
        auto c = Connection::open(tmp, Connection::Mode::CreateIfMissing);
        HOST_TRY(c);
        // The lambda ends the Transaction before the connection is closed, also when one of the
        // steps returns early.
        Result<> written = [&]() -> Result<> {
            Transaction tx(**c);
            HOST_TRY(tx.begun());
            HOST_TRY(writeSchema(**c, s));
            return tx.commit();
        }();
        if (!written) {
            // The connection must be closed before its files are removed; Windows, for one,
            // refuses to delete a file SQLite holds open. On success the end of the block closes
            // it ahead of the rename.
            c->reset();
            removeWithSideFiles(tmp);
            return written.failure();
        }
    }
    // symlink_status looks at the link itself, so a link to a missing target counts as existing
    // and is refused instead of replaced.
    if (fs::exists(fs::symlink_status(file, ec)) && !isUnfinishedTable(file)) {
        removeWithSideFiles(tmp);
        return fail("the file " + file.string() + " exists already");
    }
    // Side files without their database (a journal of an unfinished
    // creation, or of a table deleted by hand) would be played into the new one.
    removeWithSideFiles(file);
    fs::rename(tmp, file, ec);
    if (ec) {
        removeWithSideFiles(tmp);
        return fail("cannot put the new table in place as " + file.string() + ": " + ec.message());
    }
    // Opening the finished file by its final name puts it through the same checks as any other
    // table and gives a connection that does not refer to the temporary name.
    return openTable(file, nullptr);
}

// The new key is given as field indexes in key order, while s still describes the present key. The
// work takes several statements and opens no transaction, so the caller must hold one to undo a
// failure after records_new is made.
Result<> rebuildForKey(Connection& c, const Structure& s, const std::vector<int>& key) {
    // The store keeps the layout it has: a table of the first layout is
    // keyed anew in that layout.
    const int format = c.tableFormat() ? c.tableFormat() : kFormatVersion;
    // Describes the store under its present key; its order is what an unkeyed copy is numbered by.
    Layout old(s, format);
    std::string sql = createRecordsSql(s, key, "records_new", format);
    HOST_TRY(c.exec(sql));

    std::string select;
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        bool inKey = std::find(key.begin(), key.end(), static_cast<int>(i)) != key.end();
        std::string col = column(static_cast<int>(i));
        if (i) select += ", ";
        // A blank alpha key value becomes empty text, because a primary key column cannot hold
        // NULL. A blank in a key field of another type stays NULL and makes the copy fail.
        select += inKey && s.fields[i].type.code == 'A' ? "COALESCE(" + col + ", '')" : col;
    }
    // The column list and the select list must stay in step: data columns first, then sort keys in
    // key order, then seq for an unkeyed store.
    std::string into = old.columns;
    for (int k : key)
        if (format >= 2 && s.fields[k].type.code == 'A') {
            into += ", " + sortKeyColumn(k);
            // host_fold has to give the same text as foldCase, since bindKeyValue searches these
            // columns with foldCase's result.
            select += ", host_fold(COALESCE(" + column(k) + ", ''))";
        }
    std::string copy = "INSERT INTO records_new(" + into + (key.empty() ? ", seq" : "") + ") SELECT " + select;
    // When the key is dropped, records keep the order they had: they get kSeqGap, twice kSeqGap
    // and so on, which leaves room for entries in between.
    if (key.empty())
        copy += ", row_number() OVER (ORDER BY " + old.order + ") * " + std::to_string(kSeqGap);
    copy += " FROM records";
    // The copy itself is the test for duplicate keys: the new primary key rejects the second
    // record, while the old store is still in place.
    if (auto copied = c.exec(copy); !copied) {
        const int code = copied.failure().code;
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
            return fail("key violation: two records would have the same key", FailureKind::KeyViolation);
        if (code == SQLITE_CONSTRAINT_NOTNULL) return fail("a record has a blank key field");
        return copied;
    }
    // Dropping the old store also drops its index, which frees the name records_seq; index names
    // are unique in the whole database.
    sql = "DROP TABLE records; ALTER TABLE records_new RENAME TO records";
    if (key.empty()) sql += "; CREATE INDEX records_seq ON records(seq)";
    // All key positions are cleared first, so fields that left the key do not keep one. With the
    // key {2, 0}, field 2 then gets position 0 and field 0 position 1.
    sql += "; UPDATE zorbel_fields SET key_pos = NULL";
    HOST_TRY(c.exec(sql));
    auto prepared = c.prepare("UPDATE zorbel_fields SET key_pos = ? WHERE pos = ?");
    HOST_TRY(prepared);
    Stmt& up = *prepared;
    for (std::size_t k = 0; k < key.size(); ++k) {
        up.bindInt(1, static_cast<std::int64_t>(k));
        up.bindInt(2, key[k]);
        HOST_TRY(up.step());
        up.reset();
    }
    return {};
}

// For fields 0 (alpha, the key) and 1 in the present layout: columns is "c0, c1", writeColumns
// "c0, c1, c0_key", order "c0_key, c0", identity "c0_key = ? AND c0 = ?" and orderParams "(?, ?)".
Layout::Layout(const Structure& s, int fileFormat) : format(fileFormat) {
    keyed = s.keyed();
    for (std::size_t i = 0; i < s.fields.size(); ++i) columns += (i ? ", " : "") + column(static_cast<int>(i));
    writeColumns = columns;
    // Extends the ordering strings and hostText together, so their columns agree in number and
    // sequence; orderCount is taken from that.
    auto addOrder = [&](const std::string& col, bool host) {
        order += (order.empty() ? "" : ", ") + col;
        orderDesc += (orderDesc.empty() ? "" : ", ") + col + " DESC";
        identity += (identity.empty() ? "" : " AND ") + col + " = ?";
        hostText.push_back(host);
    };
    if (keyed) {
        for (const auto& k : s.key) keyFields.push_back(*s.fieldIndex(k));
        for (int f : keyFields) {
            const bool alpha = s.fields[f].type.code == 'A';
            // sortKeyed runs parallel to keyFields, whereas hostText has an entry per order
            // column, two for a sort-keyed field.
            sortKeyed.push_back(alpha && format >= 2);
            if (sortKeyed.back()) {
                writeColumns += ", " + sortKeyColumn(f);
                addOrder(sortKeyColumn(f), false);
            }
            addOrder(column(f), alpha && format < 2);
        }
    } else {
        // Equal seq values are told apart by rowid. Identity needs the rowid alone, so it has one
        // parameter where the order has two; bindIdentity allows for this.
        order = "seq, rowid";
        orderDesc = "seq DESC, rowid DESC";
        identity = "rowid = ?";
        hostText = {false, false};
    }
    orderCount = static_cast<int>(hostText.size());
    orderTuple = "(" + order + ")";
    orderParams = "(";
    for (int i = 0; i < orderCount; ++i) orderParams += i ? ", ?" : "?";
    orderParams += ")";
}

// The index counts key fields, not fields of the structure. A sort-keyed field gives two
// parameters, fold first, which bindKeyValue fills in the same order.
std::string Layout::keyTest(std::size_t i) const {
    const std::string col = column(keyFields[i]);
    return sortKeyed[i] ? sortKeyColumn(keyFields[i]) + " = ? AND " + col + " = ?" : col + " = ?";
}

// Returns the next free parameter number: starting at 1, a sort-keyed field fills 1 and 2 and
// returns 3, another field returns 2. A value that is not a string folds as empty text.
int Layout::bindKeyValue(Stmt& q, int i, std::size_t k, const Structure& s, const Value& v) const {
    const int f = keyFields[k];
    if (sortKeyed[k]) {
        const std::string text = v.isString() ? v.asString() : std::string();
        q.bindText(i++, foldCase(text));
    }
    bindValue(q, i++, s.fields[f].type, v, true);
    return i;
}

// Binds just the extra columns that writeColumns puts after the data columns, so i must be the
// parameter following the last data value.
int Layout::bindSortKeys(Stmt& q, int i, const Record& r) const {
    for (std::size_t k = 0; k < keyFields.size(); ++k) {
        if (!sortKeyed[k]) continue;
        const Value& v = r[static_cast<std::size_t>(keyFields[k])];
        q.bindText(i++, foldCase(v.isString() ? v.asString() : std::string()));
    }
    return i;
}

// Builds the values in the sequence of Layout's order columns for a keyed table. An unkeyed one
// gives an empty key, since seq and rowid are not part of a record. Fields beyond the record's end
// count as blank.
OrderKey orderKeyOf(const Structure& s, const Layout& l, const Record& r) {
    OrderKey k;
    for (std::size_t i = 0; i < l.keyFields.size(); ++i) {
        const int f = l.keyFields[i];
        StoredValue v = storedValue(s.fields[f].type, f < static_cast<int>(r.size()) ? r[f] : Value(), true);
        // The fold has to be taken before v is moved into the key on the next line.
        if (l.sortKeyed[i]) k.push_back(StoredValue::ofText(foldCase(v.bytes)));
        k.push_back(std::move(v));
    }
    return k;
}

OrderKey readOrderKey(const Stmt& q, int col, const Layout& l) { return readStoredKey(q, col, l.orderCount); }

int bindIdentity(Stmt& q, int i, const OrderKey& k, const Layout& l) {
    if (l.keyed) return bindStoredKey(q, i, k);
    // An unkeyed order key is seq and then rowid, and identity tests the second alone.
    bindStored(q, i++, k.size() > 1 ? k[1] : StoredValue());  // the rowid
    return i;
}

// Prepares one statement for a full batch and one for a single row. The batch is the parameter
// limit divided by the parameters per row, held between 1 and 64: 10 parameters give 64 rows, 600
// give 54. Question marks are counted in row, so it must hold none that is not a parameter.
RowInserts::RowInserts(Connection& c, const std::string& head, const std::string& row) {
    constexpr std::size_t kRows = 64;
    constexpr std::size_t kParams = 32766;  // what SQLite takes in one statement unless built for more
    const auto params = static_cast<std::size_t>(std::count(row.begin(), row.end(), '?'));
    batch_ = std::clamp<std::size_t>(kParams / std::max<std::size_t>(params, 1), 1, kRows);
    std::string sql = head;
    for (std::size_t k = 0; k < batch_; ++k) sql += k ? ", " + row : row;
    auto whole = c.prepare(sql);
    auto one = c.prepare(head + row);
    // The first failure is kept in prepared_, and both statements are moved in only when both were
    // prepared.
    if (!whole) prepared_ = whole.failure();
    else if (!one) prepared_ = one.failure();
    else {
        whole_ = std::move(whole).value();
        one_ = std::move(one).value();
    }
}

// With a batch of 64 and 130 rows left, successive calls give 64, 64, 1 and 1. It reports at least
// one row even for zero left, so it should be called only while rows remain.
Stmt& RowInserts::next(std::size_t left, std::size_t* rows) {
    *rows = left >= batch_ ? batch_ : 1;
    return *rows == batch_ ? whole_ : one_;
}

Failure writeFailure(const Failure& step, const Structure& s, const Record* rec) {
    const int code = step.code;
    // Constraint errors are matched by their full extended code, because the low byte is the same
    // for all of them.
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) {
        std::string key = rec ? keyText(s, *rec) : std::string();
        return fail("key violation: a record with the key " + (key.empty() ? "given" : key) + " exists already",
                    FailureKind::KeyViolation);
    }
    if (code == SQLITE_CONSTRAINT_NOTNULL) return fail("a key field is blank");
    // Extended codes carry the primary code in the low byte, so the mask also catches variants:
    // 517, a busy snapshot, masks to 5, SQLITE_BUSY.
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return fail("the table is busy: " + step.reason, FailureKind::Busy);
    if ((code & 0xff) == SQLITE_READONLY) return fail("the table is read-only: " + step.reason);
    return fail("the table could not be written: " + step.reason);
}

// Serves unkeyed tables, whose store has a seq column. An empty table gives max as NULL, so its
// first entry gets kSeqGap.
Result<std::int64_t> seqAtEnd(Connection& c) {
    auto q = c.prepare("SELECT max(seq) FROM records");
    HOST_TRY(q);
    auto row = q->step();
    HOST_TRY(row);
    if (!*row) return fail("the table gave no last entry number");
    std::int64_t last = q->type(0) == SQLITE_NULL ? 0 : q->integer(0);
    // The limit is tested by subtraction, as adding first could overflow. The reading statement is
    // released before renumber writes; afterwards the highest number is the record count times
    // kSeqGap, so the second call normally passes.
    if (last > INT64_MAX - kSeqGap) {
        q = Stmt();
        HOST_TRY(renumber(c));
        return seqAtEnd(c);
    }
    return last + kSeqGap;
}

// Spreads the numbers evenly again without changing the order: 5, 5, 9 become one, two and three
// times kSeqGap, the equal pair ordered by rowid. Rowids stay, so a record's identity holds, but a
// seq read earlier no longer matches.
Result<> renumber(Connection& c) {
    return c.exec("UPDATE records SET seq = r.n * " + std::to_string(kSeqGap) +
                      " FROM (SELECT rowid AS id, row_number() OVER (ORDER BY seq, rowid) AS n FROM records) AS r"
                      " WHERE r.id = records.rowid");
}

}  // namespace host::data::tablefile
