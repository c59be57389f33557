// The host's directory listing into a table (FileSystem EnumFileList).
//
// The table gets one record per matching regular file: Name (the file name
// with its extension), and, where the table has such fields, Size (bytes),
// Date and Time (of the last change, local time). A table that does not
// exist is created with Name A255, Size N, Date D, Time T, unkeyed; an
// existing one keeps its structure, key and records, and only Name is
// required of it. Names come in the host's order for alpha keys, so an
// unkeyed table gets them sorted and a table keyed on Name is filled from
// the front. A name whose key is already in a keyed table is passed over
// (the record there stays), as is a name longer than the Name field.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "host/core/text.h"
#include "host/data/connection.h"
#include "host/data/filesystem.h"
#include "host/data/pattern.h"
#include "host/data/table_file.h"

namespace host::data {

namespace {

namespace fs = std::filesystem;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

struct Listed {
    std::string folded;  // sort key: the host collation folds first
    std::string name;
    double size = 0;
    std::time_t mtime = 0;
};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Splits a mask into its folder part (as a host name) and its wildcard
// pattern, the last component: ":form:*.f?l" -> ":form:", "*.f?l".
void splitMask(const std::string& mask, std::string* folder, std::string* pattern) {
    std::size_t cut = std::string::npos;
    for (std::size_t i = mask.size(); i-- > 0;)
        if (isSeparator(mask[i])) {
            cut = i + 1;
            break;
        }
    if (cut == std::string::npos && mask.size() > 1 && mask[0] == ':') {
        std::size_t close = mask.find(':', 1);
        if (close != std::string::npos) cut = close + 1;
    }
    if (cut == std::string::npos) cut = 0;
    *folder = mask.substr(0, cut);
    *pattern = mask.substr(cut);
}

// The folder a mask lists; nullopt (with the reason) when it can't be reached.
std::optional<fs::path> folderOf(const HostNames& names, const std::string& folderName, std::string* reason) {
    if (folderName.empty()) return names.workingDirectory();
    auto p = names.resolve(folderName);
    if (!p) {
        if (reason) *reason = "the folder " + folderName + " can't be found (its alias is not defined)";
        return std::nullopt;
    }
    return p;
}

}  // namespace

bool enumFileList(const HostNames& names, const std::string& mask, const std::string& tableName,
                  std::string* reason) {
    auto fail = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    std::string folderName, pattern;
    splitMask(mask, &folderName, &pattern);
    if (pattern.empty()) return fail("the mask " + mask + " has no file pattern");
    std::string why;
    auto folder = folderOf(names, folderName, &why);
    if (!folder) return fail(why);
    auto tablePath = names.resolve(tableName, kTableExt);
    if (!tablePath) return fail("the table " + tableName + " can't be found (its alias is not defined)");

    // The table, or the structure it will be created with.
    std::error_code ec;
    const bool exists = fs::exists(*tablePath, ec);
    Structure s;
    std::unique_ptr<Connection> conn;
    if (exists) {
        conn = tablefile::openTable(*tablePath, &s, &why);
        if (!conn) return fail(why);
    } else {
        s.fields = {{"Name", {'A', 255}}, {"Size", {'N', 0}}, {"Date", {'D', 0}}, {"Time", {'T', 0}}};
    }
    auto nameField = s.fieldIndex("Name");
    if (!nameField) return fail("the table " + tableName + " has no field Name");
    const FieldDef& nameDef = s.fields[*nameField];
    if (nameDef.type.code != 'A') return fail("the field Name of the table " + tableName + " is not alpha");
    auto sizeField = s.fieldIndex("Size");
    auto dateField = s.fieldIndex("Date");
    auto timeField = s.fieldIndex("Time");
    const bool needStat = sizeField || dateField || timeField;

    // Read the folder first: a folder that can't be read changes nothing.
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder->c_str()));
    if (!dir) return fail("the folder " + folder->string() + " can't be read");
    const int dirFd = dirfd(dir.get());
    std::vector<Listed> files;
    while (dirent* e = readdir(dir.get())) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        std::string name(n);
        // Names host names can't give back whole are left out.
        if (name.find('\\') != std::string::npos || !isValidUtf8(name)) continue;
        if (!matchesMask(name, pattern)) continue;
        if (Size(name) > nameDef.type.width) continue;
        Listed f;
        if (e->d_type == DT_REG && !needStat) {
            // a regular file, and nothing more to know about it
        } else if (e->d_type == DT_REG || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(dirFd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;  // follows links
            f.size = static_cast<double>(st.st_size);
            f.mtime = st.st_mtime;
        } else {
            continue;  // folders, devices, pipes, sockets
        }
        f.folded = foldCase(name);
        f.name = std::move(name);
        files.push_back(std::move(f));
    }
    dir.reset();
    std::sort(files.begin(), files.end(), [](const Listed& a, const Listed& b) {
        if (int c = a.folded.compare(b.folded)) return c < 0;
        return a.name < b.name;
    });

    if (!exists) {
        fs::path parent = tablePath->parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec))
            return fail("there is no folder " + parent.string() + " for the table " + tableName);
        conn = Connection::open(*tablePath, Connection::Mode::CreateIfMissing, &why);
        if (!conn) return fail(why);
    }
    bool ok = false;
    {
        Transaction tx(*conn);
        ok = tx.ok();
        if (!ok) why = tx.error();
        if (ok && !exists) ok = tablefile::writeSchema(*conn, s, &why);

        const tablefile::Layout layout(s);
        std::optional<std::int64_t> seq;
        if (ok && !layout.keyed) {
            seq = tablefile::seqAtEnd(*conn, &why);
            ok = seq.has_value();
        }
        // Columns written: the listed fields, '' for alpha key fields the
        // listing does not fill (a key column holds no NULL), and the entry
        // number of an unkeyed table.
        std::vector<int> cols = {*nameField};
        for (auto f : {sizeField, dateField, timeField})
            if (f) cols.push_back(*f);
        std::string columnList, params;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            columnList += (i ? ", " : "") + tablefile::column(cols[i]);
            params += i ? ", ?" : "?";
        }
        for (int k : layout.keyFields)
            if (std::find(cols.begin(), cols.end(), k) == cols.end() && s.fields[k].type.code == 'A') {
                columnList += ", " + tablefile::column(k);
                params += ", ''";
            }
        if (seq) {
            columnList += ", seq";
            params += ", ?";
        }
        Stmt ins;
        if (ok) {
            ins = conn->prepare(std::string("INSERT ") + (layout.keyed ? "OR IGNORE " : "") + "INTO records(" +
                                    columnList + ") VALUES(" + params + ")",
                                &why);
            ok = static_cast<bool>(ins);
        }
        for (std::size_t r = 0; ok && r < files.size(); ++r) {
            const Listed& f = files[r];
            ins.bindText(1, f.name);
            int i = 2;
            std::tm tm{};
            if (dateField || timeField) localtime_r(&f.mtime, &tm);
            auto put = [&](const std::optional<int>& field, const Value& v) {
                if (!field) return;
                auto coerced = coerceTo(s.fields[*field], v);
                if (coerced && !checkFits(s.fields[*field], *coerced))
                    tablefile::bindValue(ins, i, s.fields[*field].type, *coerced, false);
                else
                    ins.bindNull(i);
                ++i;
            };
            put(sizeField, Value(f.size));
            put(dateField, Value(Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}));
            put(timeField, Value(TimeOfDay{tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)}));
            if (seq) ins.bindInt(i, *seq + static_cast<std::int64_t>(r) * tablefile::kSeqGap);
            if (ins.step() != SQLITE_DONE) {
                why = tablefile::writeFailure(*conn, s, nullptr).reason;
                ok = false;
            }
            ins.reset();
        }
        ins = Stmt();
        if (ok) ok = tx.commit(&why);
    }
    if (!ok) {
        if (!exists) {
            conn.reset();
            fs::remove(*tablePath, ec);
            fs::remove(fs::path(tablePath->string() + "-journal"), ec);
        }
        return fail("the listing could not be written to " + tableName + ": " + why);
    }
    return true;
}

}  // namespace host::data
