// Reads a report's records: the main table in the report's order, each record's
// linked records looked up by key, and only the fields the report names.
#include "host/report/report_data.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "host/core/text.h"
#include "host/core/work_limits.h"
#include "host/data/table_access.h"

namespace host::report {

namespace {

// Records asked for in one read. Progress is reported, and a cancel noticed, only between such
// batches.
constexpr long kBatch = 4096;

// "customers" for ":db:customers.db".
std::string baseName(const std::string& hostName) {
    std::string s = hostName;
    auto cut = s.find_last_of(":\\/");
    if (cut != std::string::npos) s = s.substr(cut + 1);
    auto dot = s.rfind('.');
    // Only the last extension goes, so "a.b.db" gives "a.b"; a dot in first place is kept, as
    // cutting there would leave an empty name.
    if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
    return s;
}

// Adds a name unless textEquals already finds it, so a field used by several objects is read once.
// indexOf compares in the same way and so finds it under each spelling accepted here.
void addField(std::vector<std::string>& fields, const std::string& f) {
    for (auto& have : fields)
        if (textEquals(have, f, true)) return;
    fields.push_back(f);
}

int indexOf(const std::vector<std::string>& fields, const std::string& f) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (textEquals(fields[i], f, true)) return static_cast<int>(i);
    return -1;
}

struct Opened {
    std::unique_ptr<data::TableAccess> table;  // a table of either kind (a .dbf too)
    std::vector<int> at;  // structure index of each needed field
};

// Resolves and opens one table and looks up its needed fields, in the order of `fields`. The file
// joins `files` only once these steps have succeeded; `role` serves the failure messages.
Result<Opened> openTable(const std::string& hostName, const std::string& role, const std::vector<std::string>& fields,
                         const TableResolver& resolve, std::vector<std::filesystem::path>& files) {
    auto file = resolve(hostName);
    if (!file) return fail("the " + role + " " + hostName + " cannot be reached (unknown alias or empty name)");
    auto t = data::openTable(*file);
    if (!t) return fail("the " + role + " " + hostName + " cannot be opened: " + t.reason());
    Opened o{std::move(t).value(), {}};
    for (auto& f : fields) {
        auto idx = o.table->structure().fieldIndex(f);
        if (!idx) return fail("the " + role + " " + hostName + " has no field " + f);
        o.at.push_back(*idx);
    }
    files.push_back(*file);
    return o;
}

std::size_t bytesOf(const std::vector<Column>& columns) {
    std::size_t n = 0;
    for (const Column& c : columns) n += c.bytes();
    return n;
}

// Reads every record of an opened table into the columns of its needed
// fields, within the work's limits (what is held before counted too).
Result<> readAll(Opened& o, std::vector<Column>& columns, long* done, long total, const Progress& progress,
                 std::size_t heldBefore, const std::function<void(const data::Record&)>& each) {
    columns.clear();
    for (int idx : o.at) columns.emplace_back(o.table->structure().fields[idx].type);
    long n = o.table->nRecords();
    for (auto& c : columns) c.reserve(n);
    for (long from = 1; from <= n; from += kBatch) {
        auto read = o.table->records(from, kBatch);
        if (!read) return fail("the table " + o.table->path().string() + " cannot be read: " + read.reason());
        const std::vector<data::Record>& batch = *read;
        if (batch.empty()) break;
        for (const auto& rec : batch) {
            for (std::size_t k = 0; k < o.at.size(); ++k) columns[k].push(rec[o.at[k]]);
            if (each) each(rec);
        }
        *done += static_cast<long>(batch.size());
        HOST_TRY(checkWork(heldBefore + bytesOf(columns)));
        if (progress && !progress(*done, total)) return fail("cancelled", FailureKind::Cancelled);
    }
    return {};
}

}  // namespace

Result<ReportData> ReportData::open(const Report& r, const TableResolver& resolve, const Progress& progress) {
    ReportData d;
    d.main_.name = baseName(r.mainTable);
    d.main_.hostName = r.mainTable;
    d.links_.resize(r.links.size());
    for (std::size_t i = 0; i < r.links.size(); ++i) {
        d.links_[i].name = r.links[i].name.empty() ? baseName(r.links[i].table) : r.links[i].name;
        d.links_[i].hostName = r.links[i].table;
        addField(d.links_[i].fields, r.links[i].key);
    }
    // The fields the report names, by table.
    for (auto& g : r.groups) addField(d.main_.fields, g.field);
    for (auto& s : r.sort) addField(d.main_.fields, s.field);
    for (auto& l : r.links) addField(d.main_.fields, l.field);
    auto tableOf = [&](const ReportObject& o) -> Result<Table*> {
        if (o.table.empty() || textEquals(o.table, d.main_.name, true) || textEquals(o.table, r.mainTable, true))
            return &d.main_;
        for (std::size_t i = 0; i < r.links.size(); ++i)
            if (textEquals(o.table, d.links_[i].name, true) || textEquals(o.table, r.links[i].table, true))
                return &d.links_[i];
        return fail("the object " + o.name + " names the table " + o.table + ", which the report's data model lacks");
    };
    std::vector<const Band*> bands = {r.reportHeader ? &*r.reportHeader : nullptr, r.pageHeader ? &*r.pageHeader : nullptr,
                                      r.detail ? &*r.detail : nullptr, r.pageFooter ? &*r.pageFooter : nullptr,
                                      r.reportFooter ? &*r.reportFooter : nullptr};
    for (auto& g : r.groups) {
        bands.push_back(g.header ? &*g.header : nullptr);
        bands.push_back(g.footer ? &*g.footer : nullptr);
    }
    for (const Band* b : bands) {
        if (!b) continue;
        for (auto& o : b->objects) {
            if (o.kind != ObjectKind::Field && o.kind != ObjectKind::Aggregate) continue;
            auto t = tableOf(o);
            if (!t) return t.failure();
            addField((*t)->fields, o.field);
        }
    }

    auto main = openTable(r.mainTable, "main table", d.main_.fields, resolve, d.files_);
    if (!main) return main.failure();
    std::vector<Opened> links;
    for (std::size_t i = 0; i < r.links.size(); ++i) {
        auto l = openTable(r.links[i].table, "linked table", d.links_[i].fields, resolve, d.files_);
        if (!l) return l.failure();
        links.push_back(std::move(*l));
    }
    long total = main->table->nRecords();
    for (auto& l : links) total += l.table->nRecords();
    long done = 0;

    // The linked tables, each found by its key's value (the first record with it wins).
    for (std::size_t i = 0; i < links.size(); ++i)
        HOST_TRY(readAll(links[i], d.links_[i].columns, &done, total, progress, d.bytes(), nullptr));
    HOST_TRY(readAll(*main, d.main_.columns, &done, total, progress, d.bytes(), nullptr));
    long n = d.main_.columns.empty() ? main->table->nRecords() : d.main_.columns[0].size();
    d.linkRow_.resize(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Column& key = d.links_[i].columns[0];
        const Column& from = d.main_.columns[indexOf(d.main_.fields, r.links[i].field)];
        auto& rows = d.linkRow_[i];
        rows.resize(n, -1);
        // Each linked record found by its key's value (the first record with
        // it wins); whole numbers of the same type by their number, other
        // keys by their text (so that a SmallInt finds a LongInt or a Number).
        auto link = [&](auto keyOf, bool skipBlankKeys) {
            std::unordered_map<decltype(keyOf(key, 0)), std::int32_t> byKey;
            for (long k = 0; k < key.size(); ++k)
                if (!skipBlankKeys || !key.isBlank(k)) byKey.emplace(keyOf(key, k), static_cast<std::int32_t>(k));
            for (long k = 0; k < n; ++k) {
                if (from.isBlank(k)) continue;
                auto it = byKey.find(keyOf(from, k));
                if (it != byKey.end()) rows[k] = it->second;
            }
        };
        if (key.keepsWhole() && key.type().code == from.type().code)
            link([](const Column& c, long k) { return c.whole(k); }, true);
        else
            link([](const Column& c, long k) { return c.keyText(k); }, false);
    }

    // The order: group fields, then sort fields, then the table's own order.
    struct Key {
        const Column* column;
        bool descending;
    };
    std::vector<Key> keys;
    for (auto& g : r.groups) {
        bool desc = false;
        for (auto& s : r.sort)
            if (textEquals(s.field, g.field, true)) desc = s.descending;
        keys.push_back({&d.main_.columns[indexOf(d.main_.fields, g.field)], desc});
    }
    for (auto& s : r.sort) keys.push_back({&d.main_.columns[indexOf(d.main_.fields, s.field)], s.descending});
    d.size_ = n;
    if (keys.empty()) return d;
    // The sort holds a place and a key per record, and a reordered column at a time.
    HOST_TRY(checkWork(d.bytes() * 2 + static_cast<std::size_t>(n) * 24));
    std::vector<std::uint32_t> order(n);
    for (long k = 0; k < n; ++k) order[k] = static_cast<std::uint32_t>(k);
    auto later = [&](std::size_t from, std::uint32_t a, std::uint32_t b) {
        for (std::size_t i = from; i < keys.size(); ++i)
            if (int c = keys[i].column->compare(a, b)) return keys[i].descending ? c > 0 : c < 0;
        return false;
    };
    const Column& first = *keys[0].column;
    if (first.keepsWhole()) {
        // The first key as a plain number beside each record (blank lowest):
        // the sort then mostly compares numbers that lie side by side. Equal
        // records keep the table's order, as a stable sort keeps them.
        struct Keyed {
            std::int64_t key;
            std::uint32_t row;
        };
        std::vector<Keyed> keyed(n);
        const bool down = keys[0].descending;
        for (long k = 0; k < n; ++k) {
            std::int64_t v = first.isBlank(k) ? std::numeric_limits<std::int64_t>::min() : first.whole(k);
            keyed[k] = {down ? ~v : v, static_cast<std::uint32_t>(k)};
        }
        std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
            if (a.key != b.key) return a.key < b.key;
            if (later(1, a.row, b.row)) return true;
            if (later(1, b.row, a.row)) return false;
            return a.row < b.row;
        });
        for (long k = 0; k < n; ++k) order[k] = keyed[k].row;
    } else {
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return later(0, a, b); });
    }
    // The columns are kept in the report's order: the layout and the pages
    // then read them front to back.
    for (auto& c : d.main_.columns) c = c.reordered(order);
    for (auto& rows : d.linkRow_) {
        std::vector<std::int32_t> sorted(n);
        for (long k = 0; k < n; ++k) sorted[k] = rows[order[k]];
        rows = std::move(sorted);
    }
    return d;
}

std::size_t ReportData::bytes() const {
    std::size_t n = bytesOf(main_.columns);
    for (const Table& t : links_) n += bytesOf(t.columns);
    for (const auto& rows : linkRow_) n += rows.capacity() * sizeof(std::int32_t);
    return n;
}

// For a link without a match, `row` is set to -1 and the column is still returned, so callers must
// test it before indexing, as value does.
const Column& ReportData::column(long i, FieldRef f, long* row) const {
    if (f.link < 0) {
        *row = i;
        return main_.columns[f.column];
    }
    *row = linkRow_[f.link][i];
    return links_[f.link].columns[f.column];
}

Value ReportData::value(long i, FieldRef f) const {
    long row = 0;
    const Column& c = column(i, f, &row);
    if (row < 0) return Value();
    return c.value(row);
}

// Searches only the fields gathered by open, so a field the table has but the report did not name
// gives nullopt.
std::optional<FieldRef> ReportData::find(const std::string& field, const std::string& table) const {
    auto look = [&](const Table& t, int link) -> std::optional<FieldRef> {
        int idx = indexOf(t.fields, field);
        if (idx < 0) return std::nullopt;
        return FieldRef{link, idx};
    };
    auto names = [&](const Table& t) { return textEquals(table, t.name, true) || textEquals(table, t.hostName, true); };
    if (table.empty() || names(main_)) return look(main_, -1);
    for (std::size_t i = 0; i < links_.size(); ++i)
        if (names(links_[i])) return look(links_[i], static_cast<int>(i));
    return std::nullopt;
}

}  // namespace host::report
