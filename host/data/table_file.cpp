#include "host/data/table_file.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <mutex>
#include <set>

#include "host/core/text.h"
#include "host/data/file_key.h"

namespace host::data::tablefile {

namespace {

// Alpha columns of the first layout compare by the host collation; those of
// the present one byte for byte, their order coming from the sort keys.
std::string columnType(const FieldType& t, int format) {
    switch (t.code) {
        case 'A':
        case 'M': return format == 1 ? std::string("TEXT COLLATE ") + kHostCollation : "TEXT";
        case 'N': return "REAL";
        default: return "INTEGER";
    }
}

bool isKeyField(const Structure& s, int field) {
    for (const auto& k : s.key)
        if (s.fieldIndex(k) == field) return true;
    return false;
}

// CREATE TABLE for a record store of this structure under the name `table`.
std::string createRecordsSql(const Structure& s, const std::vector<int>& key, const std::string& table,
                             int format) {
    std::string sql = "CREATE TABLE " + table + "(";
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        if (i) sql += ", ";
        sql += column(static_cast<int>(i)) + " " + columnType(s.fields[i].type, format);
    }
    if (key.empty()) return sql + ", seq INTEGER NOT NULL)";
    std::string pk;
    for (int k : key) {
        if (format >= 2 && s.fields[k].type.code == 'A') {
            sql += ", " + sortKeyColumn(k) + " TEXT";
            pk += (pk.empty() ? "" : ", ") + sortKeyColumn(k);
        }
        pk += (pk.empty() ? "" : ", ") + column(k);
    }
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
    for (int k : key) {
        if (format >= 2 && s.fields[k].type.code == 'A') out.emplace_back(sortKeyColumn(k), ++pos);
        out[static_cast<std::size_t>(k)].second = ++pos;
    }
    return out;
}

std::string notATable(const std::filesystem::path& file, const std::string& detail) {
    return file.string() + " is not a table (" + detail + ")";
}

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

std::string column(int field) { return "c" + std::to_string(field); }
std::string sortKeyColumn(int field) { return column(field) + "_key"; }

std::optional<std::string> checkStructure(const Structure& s) {
    if (s.fields.empty()) return "a table needs at least one field";
    if (s.fields.size() > 1000) return "a table holds at most 1000 fields";
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        const auto& f = s.fields[i];
        if (trim(f.name).empty()) return "field " + std::to_string(i + 1) + " has no name";
        if (!isValidUtf8(f.name)) return "the name of field " + std::to_string(i + 1) + " is not valid UTF-8";
        if (!FieldType::parse(f.type.text()) || FieldType::parse(f.type.text())->code != f.type.code)
            return "the field " + f.name + " has an unknown type";
        for (std::size_t j = 0; j < i; ++j)
            if (textEquals(s.fields[j].name, f.name, true)) return "the field name " + f.name + " occurs twice";
    }
    std::set<int> seen;
    for (const auto& k : s.key) {
        auto idx = s.fieldIndex(k);
        if (!idx) return "the key names the field " + k + ", which the table does not have";
        if (!seen.insert(*idx).second) return "the key names the field " + k + " twice";
        if (s.fields[static_cast<std::size_t>(*idx)].type.code == 'M')
            return "the field " + k + " is a memo, which cannot be a key field";
    }
    return std::nullopt;
}

Result<std::unique_ptr<Connection>> openTable(const std::filesystem::path& file, Structure* structure) {
    auto opened = Connection::open(file, Connection::Mode::Existing);
    HOST_TRY(opened);
    std::unique_ptr<Connection> c = std::move(opened).value();

    Stmt q = c->prepare("PRAGMA application_id");
    if (!q) return fail(notATable(file, c->error()));
    int rc = q.step();
    if (rc != SQLITE_ROW) return fail(notATable(file, c->error()));
    if (q.integer(0) != kApplicationId) return fail(notATable(file, "no table structure in it"));
    q = Stmt();

    q = c->prepare("PRAGMA user_version");
    if (!q || !q.row() || q.integer(0) > kFormatVersion)
        return fail(notATable(file, "made by a newer version of the host"));
    const int format = q.integer(0) < 2 ? 1 : 2;  // 0: the first layout, before it was numbered
    q = Stmt();

    q = c->prepare("SELECT pos, name, type, key_pos FROM zorbel_fields ORDER BY pos");
    if (!q) return fail(notATable(file, "no table structure in it"));
    Structure s;
    std::vector<std::pair<std::int64_t, std::string>> keys;
    while ((rc = q.step()) == SQLITE_ROW) {
        if (q.integer(0) != static_cast<std::int64_t>(s.fields.size()) || q.type(1) != SQLITE_TEXT)
            return fail(notATable(file, "its structure is damaged"));
        auto type = FieldType::parse(std::string(q.text(2)));
        if (!type) return fail(notATable(file, "unknown field type " + std::string(q.text(2))));
        s.fields.push_back({std::string(q.text(1)), *type});
        if (q.type(3) != SQLITE_NULL) keys.emplace_back(q.integer(3), s.fields.back().name);
    }
    if (rc != SQLITE_DONE) return fail(notATable(file, c->error()));
    q = Stmt();
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].first != static_cast<std::int64_t>(i)) return fail(notATable(file, "its key is damaged"));
        s.key.push_back(keys[i].second);
    }
    if (auto bad = checkStructure(s)) return fail(notATable(file, *bad));

    // The record store must have the columns the structure implies.
    q = c->prepare("PRAGMA table_info(records)");
    if (!q) return fail(notATable(file, c->error()));
    std::vector<std::pair<std::string, int>> columns;
    while ((rc = q.step()) == SQLITE_ROW) columns.emplace_back(std::string(q.text(1)), static_cast<int>(q.integer(5)));
    if (rc != SQLITE_DONE) return fail(notATable(file, c->error()));
    std::vector<int> key;
    for (const auto& k : s.key) key.push_back(*s.fieldIndex(k));
    auto want = expectedColumns(s, key, format);
    std::sort(columns.begin(), columns.end());
    std::sort(want.begin(), want.end());
    const bool fine = columns == want;
    if (!fine) return fail(notATable(file, "its records do not match its structure"));
    c->setTableFormat(format);
    if (structure) *structure = std::move(s);
    return c;
}

namespace {

struct Kept {
    std::string key;  // fileKey of the connection's file
    std::unique_ptr<Connection> conn;
    Structure structure;
    std::int64_t schemaVersion = 0;
};

constexpr std::size_t kKeptMax = 4;
std::mutex keptMutex;
std::list<Kept> kept;  // most recently kept first



}  // namespace

std::optional<std::int64_t> schemaVersion(Connection& c) {
    Stmt q = c.prepare("PRAGMA schema_version");
    if (!q || !q.row()) return std::nullopt;
    return q.integer(0);
}

Result<std::unique_ptr<Connection>> takeTable(const std::filesystem::path& file, Structure* structure) {
    Kept entry;
    const std::string key = fileKey(file);
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->key != key) continue;
            entry = std::move(*it);
            kept.erase(it);
            break;
        }
    }
    if (entry.conn) {
        int moved = 1;
        sqlite3_file_control(entry.conn->db(), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
        if (!moved && schemaVersion(*entry.conn) == entry.schemaVersion) {
            // Its cached pages are dropped: what is on disk is read anew, even
            // when the file was changed behind SQLite's back.
            sqlite3_db_release_memory(entry.conn->db());
            if (structure) *structure = std::move(entry.structure);
            return std::move(entry.conn);
        }
    }
    return openTable(file, structure);
}

void keepTable(std::unique_ptr<Connection> c, const Structure& structure, std::optional<std::int64_t> readAt) {
    if (!c) return;
    auto version = schemaVersion(*c);
    if (!version || (readAt && *readAt != *version)) return;
    std::string key = fileKey(c->path());
    std::lock_guard<std::mutex> lock(keptMutex);
    kept.push_front(Kept{std::move(key), std::move(c), structure, *version});
    while (kept.size() > kKeptMax) kept.pop_back();
}

Result<> writeSchema(Connection& c, const Structure& s) {
    HOST_TRY(c.exec("DROP TABLE IF EXISTS records; DROP TABLE IF EXISTS zorbel_fields;"
                    "CREATE TABLE zorbel_fields(pos INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL,"
                    " key_pos INTEGER)"));
    {
        Stmt ins = c.prepare("INSERT INTO zorbel_fields(pos, name, type, key_pos) VALUES(?, ?, ?, ?)");
        if (!ins) return fail(c.error());
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            ins.bindInt(1, static_cast<std::int64_t>(i));
            ins.bindText(2, s.fields[i].name);
            ins.bindText(3, s.fields[i].type.storedText());
            ins.bindNull(4);
            for (std::size_t k = 0; k < s.key.size(); ++k)
                if (s.fieldIndex(s.key[k]) == static_cast<int>(i)) ins.bindInt(4, static_cast<std::int64_t>(k));
            if (ins.step() != SQLITE_DONE) return fail(c.error());
            ins.reset();
        }
    }
    std::vector<int> key;
    for (const auto& k : s.key) key.push_back(*s.fieldIndex(k));
    std::string sql = createRecordsSql(s, key, "records", kFormatVersion);
    if (key.empty()) sql += "; CREATE INDEX records_seq ON records(seq)";
    sql += "; PRAGMA application_id = " + std::to_string(kApplicationId) +
           "; PRAGMA user_version = " + std::to_string(kFormatVersion);
    HOST_TRY(c.exec(sql));
    c.setTableFormat(kFormatVersion);
    return {};
}

bool isUnfinishedTable(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    return std::filesystem::file_size(file, ec) == 0 && !ec;
}

Result<std::unique_ptr<Connection>> createTable(const std::filesystem::path& file, const Structure& s) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto removeWithSideFiles = [&](const fs::path& p) {
        for (const char* side : {"", "-journal", "-wal", "-shm"}) fs::remove(fs::path(p.string() + side), ec);
    };
    const fs::path tmp = file.string() + ".creating";
    removeWithSideFiles(tmp);  // what a kill during an earlier creation left
    {
        auto c = Connection::open(tmp, Connection::Mode::CreateIfMissing);
        HOST_TRY(c);
        Result<> written = [&]() -> Result<> {
            Transaction tx(**c);
            HOST_TRY(tx.begun());
            HOST_TRY(writeSchema(**c, s));
            return tx.commit();
        }();
        if (!written) {
            c->reset();
            removeWithSideFiles(tmp);
            return written.failure();
        }
    }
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
    return openTable(file, nullptr);
}

Result<> rebuildForKey(Connection& c, const Structure& s, const std::vector<int>& key) {
    // The store keeps the layout it has: a table of the first layout is
    // keyed anew in that layout.
    const int format = c.tableFormat() ? c.tableFormat() : kFormatVersion;
    Layout old(s, format);
    std::string sql = createRecordsSql(s, key, "records_new", format);
    HOST_TRY(c.exec(sql));

    std::string select;
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        bool inKey = std::find(key.begin(), key.end(), static_cast<int>(i)) != key.end();
        std::string col = column(static_cast<int>(i));
        if (i) select += ", ";
        select += inKey && s.fields[i].type.code == 'A' ? "COALESCE(" + col + ", '')" : col;
    }
    std::string into = old.columns;
    for (int k : key)
        if (format >= 2 && s.fields[k].type.code == 'A') {
            into += ", " + sortKeyColumn(k);
            select += ", host_fold(COALESCE(" + column(k) + ", ''))";
        }
    std::string copy = "INSERT INTO records_new(" + into + (key.empty() ? ", seq" : "") + ") SELECT " + select;
    if (key.empty())
        copy += ", row_number() OVER (ORDER BY " + old.order + ") * " + std::to_string(kSeqGap);
    copy += " FROM records";
    if (auto copied = c.exec(copy); !copied) {
        int code = c.extendedError();
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
            return fail("key violation: two records would have the same key", FailureKind::KeyViolation);
        if (code == SQLITE_CONSTRAINT_NOTNULL) return fail("a record has a blank key field");
        return copied;
    }
    sql = "DROP TABLE records; ALTER TABLE records_new RENAME TO records";
    if (key.empty()) sql += "; CREATE INDEX records_seq ON records(seq)";
    sql += "; UPDATE zorbel_fields SET key_pos = NULL";
    HOST_TRY(c.exec(sql));
    Stmt up = c.prepare("UPDATE zorbel_fields SET key_pos = ? WHERE pos = ?");
    if (!up) return fail(c.error());
    for (std::size_t k = 0; k < key.size(); ++k) {
        up.bindInt(1, static_cast<std::int64_t>(k));
        up.bindInt(2, key[k]);
        if (up.step() != SQLITE_DONE) return fail(c.error());
        up.reset();
    }
    return {};
}

Layout::Layout(const Structure& s, int fileFormat) : format(fileFormat) {
    keyed = s.keyed();
    for (std::size_t i = 0; i < s.fields.size(); ++i) columns += (i ? ", " : "") + column(static_cast<int>(i));
    writeColumns = columns;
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
            sortKeyed.push_back(alpha && format >= 2);
            if (sortKeyed.back()) {
                writeColumns += ", " + sortKeyColumn(f);
                addOrder(sortKeyColumn(f), false);
            }
            addOrder(column(f), alpha && format < 2);
        }
    } else {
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

std::string Layout::keyTest(std::size_t i) const {
    const std::string col = column(keyFields[i]);
    return sortKeyed[i] ? sortKeyColumn(keyFields[i]) + " = ? AND " + col + " = ?" : col + " = ?";
}

int Layout::bindKeyValue(Stmt& q, int i, std::size_t k, const Structure& s, const Value& v) const {
    const int f = keyFields[k];
    if (sortKeyed[k]) {
        const std::string text = v.isString() ? v.asString() : std::string();
        q.bindText(i++, foldCase(text));
    }
    bindValue(q, i++, s.fields[f].type, v, true);
    return i;
}

int Layout::bindSortKeys(Stmt& q, int i, const Record& r) const {
    for (std::size_t k = 0; k < keyFields.size(); ++k) {
        if (!sortKeyed[k]) continue;
        const Value& v = r[static_cast<std::size_t>(keyFields[k])];
        q.bindText(i++, foldCase(v.isString() ? v.asString() : std::string()));
    }
    return i;
}

OrderKey orderKeyOf(const Structure& s, const Layout& l, const Record& r) {
    OrderKey k;
    for (std::size_t i = 0; i < l.keyFields.size(); ++i) {
        const int f = l.keyFields[i];
        StoredValue v = storedValue(s.fields[f].type, f < static_cast<int>(r.size()) ? r[f] : Value(), true);
        if (l.sortKeyed[i]) k.push_back(StoredValue::ofText(foldCase(v.bytes)));
        k.push_back(std::move(v));
    }
    return k;
}

OrderKey readOrderKey(const Stmt& q, int col, const Layout& l) { return readStoredKey(q, col, l.orderCount); }

int bindIdentity(Stmt& q, int i, const OrderKey& k, const Layout& l) {
    if (l.keyed) return bindStoredKey(q, i, k);
    bindStored(q, i++, k.size() > 1 ? k[1] : StoredValue());  // the rowid
    return i;
}

void bindValue(Stmt& q, int i, const FieldType& t, const Value& v, bool keyColumn) {
    if (t.code == 'A' && v.isString() && !v.asString().empty()) return q.bindText(i, v.asString());
    bindStored(q, i, storedValue(t, v, keyColumn));
}

StoredValue storedValue(const FieldType& t, const Value& v, bool keyColumn) {
    if (v.isBlank() || (v.isString() && v.asString().empty())) {
        if (keyColumn && t.code == 'A')
            return StoredValue::ofText("");
        return StoredValue();
    }
    switch (t.code) {
        case 'A':
        case 'M':
            if (v.isString()) return StoredValue::ofText(v.asString());
            break;
        case 'N':
            if (auto d = numberOf(v)) {
                StoredValue r;
                r.type = SQLITE_FLOAT;
                r.real = *d;
                return r;
            }
            break;
        case 'S':
        case 'I':
            if (auto d = numberOf(v)) return StoredValue::ofInteger(static_cast<std::int64_t>(*d));
            break;
        case 'D':
            if (v.kind() == Value::Kind::Date) {
                Date d = v.asDate();
                return StoredValue::ofInteger(std::int64_t(d.year) * 10000 + d.month * 100 + d.day);
            }
            break;
        case 'T':
            if (v.kind() == Value::Kind::Time) {
                TimeOfDay tm = v.asTime();
                return StoredValue::ofInteger(std::int64_t(tm.hours) * 3600 + tm.minutes * 60 + tm.seconds);
            }
            break;
        case 'L':
            if (v.isLogical()) return StoredValue::ofInteger(v.asLogical() ? 1 : 0);
            break;
        default: break;
    }
    return StoredValue();
}

Value readValue(const Stmt& q, int col, const FieldType& t) {
    int type = q.type(col);
    if (type == SQLITE_NULL) return Value();
    bool numeric = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    switch (t.code) {
        case 'A':
        case 'M': {
            std::string_view s = q.text(col);
            if (s.empty()) return Value();
            return Value(std::string(s));
        }
        case 'N':
            if (numeric) return Value(q.real(col));
            break;
        case 'S':
            if (type == SQLITE_INTEGER) {
                auto v = q.integer(col);
                if (v >= -32768 && v <= 32767) return Value(static_cast<SmallInt>(v));
            }
            break;
        case 'I':
            if (type == SQLITE_INTEGER) {
                auto v = q.integer(col);
                if (v >= INT32_MIN && v <= INT32_MAX) return Value(static_cast<LongInt>(v));
            }
            break;
        case 'D':
            if (type == SQLITE_INTEGER) {
                auto v = q.integer(col);
                Date d{static_cast<int>(v / 10000), static_cast<int>(v / 100 % 100), static_cast<int>(v % 100)};
                if (d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31)
                    return Value(d);
            }
            break;
        case 'T':
            if (type == SQLITE_INTEGER) {
                auto v = q.integer(col);
                if (v >= 0 && v < 86400)
                    return Value(TimeOfDay{static_cast<int>(v / 3600), static_cast<int>(v / 60 % 60),
                                           static_cast<int>(v % 60)});
            }
            break;
        case 'L':
            if (type == SQLITE_INTEGER) return Value(q.integer(col) != 0);
            break;
        default: break;
    }
    return Value();
}

Record readRecord(const Stmt& q, int col, const Structure& s) {
    Record r;
    r.reserve(s.fields.size());
    for (std::size_t i = 0; i < s.fields.size(); ++i, ++col) {
        if (s.fields[i].type.code == 'A') {
            // Text straight from the row: NULL and '' are blank. The value is
            // made in its place: a ?: between two Values would make a
            // temporary to move in, and g++ 12 takes every kind the move
            // could copy for one that may be uninitialized.
            std::string_view t = q.text(col);
            if (t.empty())
                r.emplace_back();
            else
                r.emplace_back(std::string(t));
        } else {
            r.push_back(readValue(q, col, s.fields[i].type));
        }
    }
    return r;
}

Result<Record> prepareRecord(const Structure& s, const Record& in) {
    if (in.size() != s.fields.size())
        return fail("the record has " + std::to_string(in.size()) + " values; the table has " +
                    std::to_string(s.fields.size()) + " fields");
    Record r;
    r.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const FieldDef& f = s.fields[i];
        auto v = coerceTo(f, in[i]);
        if (!v) return fail("the value \"" + plainText(in[i]) + "\" does not fit the field " + f.name);
        if (auto why = checkFits(f, *v)) return fail(*why);
        if (v->isBlank() && f.type.code != 'A' && isKeyField(s, static_cast<int>(i)))
            return fail("the key field " + f.name + " must not be blank");
        r.push_back(std::move(*v));
    }
    return r;
}

RowInserts::RowInserts(Connection& c, const std::string& head, const std::string& row) {
    constexpr std::size_t kRows = 64;
    constexpr std::size_t kParams = 32766;  // what SQLite takes in one statement unless built for more
    const auto params = static_cast<std::size_t>(std::count(row.begin(), row.end(), '?'));
    batch_ = std::clamp<std::size_t>(kParams / std::max<std::size_t>(params, 1), 1, kRows);
    std::string sql = head;
    for (std::size_t k = 0; k < batch_; ++k) sql += k ? ", " + row : row;
    whole_ = c.prepare(sql);
    one_ = c.prepare(head + row);
}

Stmt& RowInserts::next(std::size_t left, std::size_t* rows) {
    *rows = left >= batch_ ? batch_ : 1;
    return *rows == batch_ ? whole_ : one_;
}

Failure writeFailure(Connection& c, const Structure& s, const Record* rec) {
    int code = c.extendedError();
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) {
        std::string key = rec ? keyText(s, *rec) : std::string();
        return fail("key violation: a record with the key " + (key.empty() ? "given" : key) + " exists already",
                    FailureKind::KeyViolation);
    }
    if (code == SQLITE_CONSTRAINT_NOTNULL) return fail("a key field is blank");
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return fail("the table is busy: " + c.error(), FailureKind::Busy);
    if ((code & 0xff) == SQLITE_READONLY) return fail("the table is read-only: " + c.error());
    return fail("the table could not be written: " + c.error());
}

Result<std::int64_t> seqAtEnd(Connection& c) {
    Stmt q = c.prepare("SELECT max(seq) FROM records");
    if (!q || q.step() != SQLITE_ROW) return fail(c.error());
    std::int64_t last = q.type(0) == SQLITE_NULL ? 0 : q.integer(0);
    if (last > INT64_MAX - kSeqGap) {
        q = Stmt();
        HOST_TRY(renumber(c));
        return seqAtEnd(c);
    }
    return last + kSeqGap;
}

Result<> renumber(Connection& c) {
    return c.exec("UPDATE records SET seq = r.n * " + std::to_string(kSeqGap) +
                      " FROM (SELECT rowid AS id, row_number() OVER (ORDER BY seq, rowid) AS n FROM records) AS r"
                      " WHERE r.id = records.rowid");
}

}  // namespace host::data::tablefile
