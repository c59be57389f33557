// The host's directory listing into a table (FileSystem EnumFileList).
//
// The table gets one record per matching regular file: Name (the file name
// with its extension), and, where the table has such fields, Size (bytes),
// Date and Time (of the last change, local time). A table that does not
// exist is created with Name A255 alone, unkeyed, so that a folder is
// listed from its entries without looking at each file. An existing table keeps its structure, key and records, and only
// Name is required of it. Names come in the host's order for alpha keys, so
// an unkeyed table gets them sorted and a table keyed on Name is filled in
// key order. A name whose key is already in a keyed table is passed over
// (the record there stays), as is a name longer than the Name field.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <memory>
#include <unordered_map>

#include "host/core/replace_file.h"
#include "host/core/text.h"
#include "host/data/connection.h"
#include "host/data/filesystem.h"
#include "host/data/kept_tables.h"
#include "host/data/later_sync.h"
#include "host/data/pattern.h"
#include "host/data/positions.h"
#include "host/data/server/server_names.h"
#include "host/data/server/server_path.h"
#include "host/data/table_file.h"

namespace host::data {

namespace {

namespace fs = std::filesystem;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The names found, each once and ended by a NUL (no name holds one), in a
// text arena of fixed blocks (no block is ever copied to grow it), so that
// a big folder costs no allocation per file and no second copy of its
// names; a name's folded form is made again where it is needed (as far as
// the sort compares, and whole for the sort key written).
class NameArena {
public:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::uint32_t add(std::string_view n) {
        if (blocks_.empty() || used_ + n.size() + 1 > kBlock) {
            // Not cleared: a block's pages are touched only as names fill them.
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            used_ = 0;
        }
        char* to = blocks_.back().get() + used_;
        std::memcpy(to, n.data(), n.size());
        to[n.size()] = '\0';
        const auto at = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlock + used_);
        used_ += n.size() + 1;
        return at;
    }
    const char* text(std::uint32_t at) const { return blocks_[at / kBlock].get() + at % kBlock; }
    // Asks for a name's bytes ahead of their use: once sorted, names are
    // read in an order that jumps across the arena, and a read that waits
    // for memory each time would cost more than the work done with it.
    void prefetch(std::uint32_t at) const { __builtin_prefetch(text(at)); }
    std::string_view view(std::uint32_t at) const { return text(at); }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
};

// A name found: where it is in the arena, and 4 bytes of its folded form,
// those the sort compares at the level it has reached.
struct Listed {
    std::uint32_t chunk;
    std::uint32_t name;
};

// How many names ahead of the one in hand their bytes are asked for.
constexpr std::ptrdiff_t kAhead = 16;

// Bytes 4 * level to 4 * level + 3 of a folded name, big-endian, 0 past its
// end: chunks compare as the folded texts do, a shorter text first.
std::uint32_t chunkOf(std::string_view folded, std::size_t level) {
    std::uint32_t c = 0;
    for (std::size_t k = 4 * level; k < 4 * level + 4; ++k)
        c = c << 8 | (k < folded.size() ? static_cast<unsigned char>(folded[k]) : 0u);
    return c;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) & 0x80) return false;
    return true;
}

// The folded form of a name as far as its first `bytes` bytes go, or
// further. Folding goes character by character, so a name's first bytes,
// when they are all ASCII, fold to the first bytes of its folded form; a
// name with other characters among them is folded whole.
void foldStart(std::string& folded, const char* name, std::size_t bytes) {
    const std::string_view start(name, strnlen(name, bytes));
    folded.clear();
    if (start.size() < bytes || isAscii(start))
        appendFolded(folded, start);
    else
        appendFolded(folded, name);
}

// Sorts names whose folded forms agree before `level` into the host's order
// (hostCompare: the folded text byte by byte, a shorter one first, then the
// exact bytes), their chunks being those of `level`: by the chunk, then each
// run of equal chunks by the next level's chunk, made for its members, and
// so on. A run whose chunk holds the end of its folded text (a 0 byte) has
// equal folded texts, and its exact bytes order it. Each level reads a name
// from the arena once, where a comparison sort would fold it at every
// comparison that the first bytes do not settle.
void sortHostOrder(Listed* first, Listed* last, std::size_t level, const NameArena& arena, std::string& folded) {
    std::sort(first, last, [](const Listed& a, const Listed& b) { return a.chunk < b.chunk; });
    for (Listed* run = first; run != last;) {
        Listed* end = run + 1;
        while (end != last && end->chunk == run->chunk) ++end;
        if (end - run > 1) {
            if ((run->chunk & 0xFFu) == 0) {
                std::sort(run, end, [&](const Listed& a, const Listed& b) {
                    return std::strcmp(arena.text(a.name), arena.text(b.name)) < 0;
                });
            } else {
                for (Listed* f = run; f != end; ++f) {
                    if (end - f > kAhead) arena.prefetch(f[kAhead].name);
                    foldStart(folded, arena.text(f->name), 4 * (level + 2));
                    f->chunk = chunkOf(folded, level + 1);
                }
                sortHostOrder(run, end, level + 1, arena, folded);
            }
        }
        run = end;
    }
}

// matchesMask for every name of a folder. "*" and "*.*" take every name. In
// a mask "*" + tail, with no other "*" and not ending in ".*" (which also
// takes names without extension), each character and "?" of the tail stands
// for exactly one character, so whether a name matches depends on its last
// characters only, as many as the tail has: the answer is worked out once
// per ending.
class MaskTest {
public:
    explicit MaskTest(std::string mask) : mask_(std::move(mask)) {
        every_ = mask_ == "*" || mask_ == "*.*";
        const std::string tail = mask_.size() > 1 && mask_[0] == '*' ? mask_.substr(1) : std::string();
        const bool endsDotStar = mask_.size() >= 2 && mask_.compare(mask_.size() - 2, 2, ".*") == 0;
        if (!tail.empty() && tail.find('*') == std::string::npos && !endsDotStar) tailChars_ = Size(tail);
    }

    bool operator()(std::string_view name) {
        if (every_) return true;
        if (tailChars_ == 0) return matchesMask(std::string(name), mask_);
        // The start of the last tailChars_ characters (name is valid UTF-8).
        std::size_t at = name.size();
        long chars = 0;
        while (at > 0 && chars < tailChars_) {
            --at;
            if ((static_cast<unsigned char>(name[at]) & 0xC0) != 0x80) ++chars;
        }
        if (chars < tailChars_) return matchesMask(std::string(name), mask_);
        const std::string_view ending = name.substr(at);
        if (ending.size() < 8) {
            // Short endings are looked up by their bytes packed into a number.
            std::uint64_t key = ending.size();
            for (char c : ending) key = key << 8 | static_cast<unsigned char>(c);
            auto it = shortEndings_.find(key);
            if (it != shortEndings_.end()) return it->second;
            return shortEndings_[key] = matchesMask(std::string(ending), mask_);
        }
        auto it = endings_.find(std::string(ending));
        if (it != endings_.end()) return it->second;
        return endings_[std::string(ending)] = matchesMask(std::string(ending), mask_);
    }

private:
    std::string mask_;
    bool every_ = false;
    long tailChars_ = 0;
    std::unordered_map<std::uint64_t, bool> shortEndings_;
    std::unordered_map<std::string, bool> endings_;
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

// The folder a mask lists; a NotFound failure when its alias is not defined.
host::Result<fs::path> folderOf(const HostNames& names, const std::string& folderName) {
    if (folderName.empty()) return names.workingDirectory();
    auto p = names.resolve(folderName);
    if (!p)
        return host::fail("the folder " + folderName + " can't be found (its alias is not defined)",
                          host::FailureKind::NotFound);
    return *p;
}

// Whether the table holds no record; false when that cannot be told.
bool holdsNoRecord(Connection& c) {
    auto any = c.prepare("SELECT 1 FROM records LIMIT 1");
    return any && any->step().valueOr(true) == false;
}

// The connection's level of waiting for the disk at a commit (PRAGMA
// synchronous); -1 when it cannot be read.
int syncLevel(Connection& c) {
    auto q = c.prepare("PRAGMA synchronous");
    if (!q) return -1;
    auto row = q->step();
    return row && *row ? static_cast<int>(q->integer(0)) : -1;
}

}  // namespace

Result<> enumFileList(const HostNames& names, const std::string& mask, const std::string& tableName) {
    std::string folderName, pattern;
    splitMask(mask, &folderName, &pattern);
    if (pattern.empty()) return fail("the mask " + mask + " has no file pattern");
    auto folder = folderOf(names, folderName);
    HOST_TRY(folder);
    auto tablePath = names.resolve(tableName, kTableExt);
    if (!tablePath) return fail("the table " + tableName + " can't be found (its alias is not defined)");
    if (server::isServerPath(*tablePath)) return fail("a listing is written into a table file, not into " + tableName);

    // The table, or the structure it will be created with.
    std::error_code ec;
    // A table file of 0 bytes is a creation cut short: listed into anew.
    const bool exists = fs::exists(*tablePath, ec) && !tablefile::isUnfinishedTable(*tablePath);
    Structure s;
    std::unique_ptr<Connection> conn;
    if (exists) {
        auto taken = tablefile::takeTable(*tablePath, &s);
        HOST_TRY(taken);
        conn = std::move(taken).value();
    } else {
        s.fields = {{"Name", {'A', 255}}};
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
    // A server's tables are its files (and it has no folders).
    std::optional<std::vector<std::string>> serverNames;
    if (server::isServerPath(*folder)) {
        auto names = server::tableFileNames(*folder);
        HOST_TRY(names);
        serverNames = std::move(*names);
    }
    std::unique_ptr<DIR, DirCloser> dir(serverNames ? nullptr : opendir(folder->c_str()));
    if (!dir && !serverNames) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return host::fail("there is no folder " + folder->string(), host::FailureKind::NotFound);
        return fail("the folder " + folder->string() + " can't be read: " + std::strerror(err));
    }
    const int dirFd = dir ? dirfd(dir.get()) : -1;  // -1: nothing to stat, the details stay blank
    MaskTest matches(pattern);
    const std::size_t width = static_cast<std::size_t>(nameDef.type.width);
    NameArena arena;
    std::vector<Listed> files;
    std::string folded;
    std::size_t nextServerName = 0;
    auto nextEntry = [&]() -> std::optional<std::pair<std::string_view, unsigned char>> {
        if (serverNames) {
            if (nextServerName >= serverNames->size()) return std::nullopt;
            return std::pair<std::string_view, unsigned char>((*serverNames)[nextServerName++], DT_REG);
        }
        dirent* e = readdir(dir.get());
        if (!e) return std::nullopt;
        return std::pair<std::string_view, unsigned char>(e->d_name, e->d_type);
    };
    while (auto entry = nextEntry()) {
        const std::string_view n = entry->first;
        const unsigned char type = entry->second;
        if (n == "." || n == "..") continue;
        // Names whose host name (the mask's folder part + the name) would
        // not lead back to this very file are left out: a "\\" would
        // separate, bytes that are not UTF-8 can't be given back, and without
        // a folder part a leading ":" would be read as an alias
        // (":Form:orders.fsl" names a file of :Form:). So are names longer
        // than the Name field.
        if (n.find_first_of("\\/") != std::string_view::npos || (!isAscii(n) && !isValidUtf8(n))) continue;
        if (folderName.empty() && n.front() == ':') continue;
        if (isTemporaryName(n)) continue;  // a save or a rollback in progress, or what a kill left
        if (n.size() > width && Size(n) > nameDef.type.width) continue;
        if (!matches(n)) continue;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(dirFd, std::string(n).c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;  // follows links
        } else if (type != DT_REG) {
            continue;  // folders, devices, pipes, sockets
        }
        foldStart(folded, n.data(), 4);  // NUL-ended: a dirent's name or a std::string's
        files.push_back({chunkOf(folded, 0), arena.add(n)});
    }
    sortHostOrder(files.data(), files.data() + files.size(), 0, arena, folded);
    auto nameOf = [&](const Listed& f) { return arena.view(f.name); };

    if (!exists) {
        fs::path parent = tablePath->parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec))
            return fail("there is no folder " + parent.string() + " for the table " + tableName);
        auto made = tablefile::createTable(*tablePath, s);
        if (!made) return fail("the table " + tableName + " could not be created: " + made.reason());
        conn = std::move(made).value();
    }
    // Nothing found: nothing to write, the table is there as it was (or made).
    if (files.empty()) {
        tablefile::keepTable(std::move(conn), s);
        return {};
    }
    // A table that holds no record gets only what listing the folder again
    // gives back: the commit does not wait for the disk, the file is synced
    // once the program has a moment (later_sync.h). A kill still leaves the
    // table whole: its journal is on the system's side as much as its pages.
    const int level = syncLevel(*conn);
    const bool quick = level > 0 && holdsNoRecord(*conn) && conn->exec("PRAGMA synchronous = OFF").ok();
    bool othersCameIn = false;
    Result<> written;
    std::shared_ptr<PositionSamples> samples;
    {
        Transaction tx(*conn);
        written = tx.begun();
        // Another program's record came in meanwhile: synced at once, below.
        if (written && quick && !holdsNoRecord(*conn)) othersCameIn = true;

        const tablefile::Layout layout(s, conn->tableFormat());
        // A table keyed on Name alone that was empty gets the names in its
        // own order, one after the other: the sampled positions of its
        // records are made as they are written (no walk of the index at the
        // first search in it).
        if (written && layout.keyed && layout.keyFields == std::vector<int>{*nameField} && layout.sortKeyed[0]) {
            // Only a shortcut: where the look fails, the positions are made later.
            auto any = conn->prepare("SELECT 1 FROM records LIMIT 1");
            if (any && any->step().valueOr(true) == false) samples = std::make_shared<PositionSamples>(0, layout.hostText);
        }
        std::optional<std::int64_t> seq;
        if (written && !layout.keyed) {
            auto atEnd = tablefile::seqAtEnd(*conn);
            if (atEnd)
                seq = *atEnd;
            else
                written = atEnd.failure();
        }
        // Columns written: the listed fields, '' for alpha key fields the
        // listing does not fill (a key column holds no NULL), and the entry
        // number of an unkeyed table.
        std::vector<int> cols = {*nameField};
        for (auto f : {sizeField, dateField, timeField})
            if (f) cols.push_back(*f);
        std::string columnList, row = "(";
        for (std::size_t i = 0; i < cols.size(); ++i) {
            columnList += (i ? ", " : "") + tablefile::column(cols[i]);
            row += i ? ", ?" : "?";
        }
        for (int k : layout.keyFields)
            if (std::find(cols.begin(), cols.end(), k) == cols.end() && s.fields[k].type.code == 'A') {
                columnList += ", " + tablefile::column(k);
                row += ", ''";
            }
        // The sort keys: Name's is its folded text, the others' that of ''.
        bool nameSortKey = false;
        for (std::size_t k = 0; k < layout.keyFields.size(); ++k) {
            if (!layout.sortKeyed[k]) continue;
            columnList += ", " + tablefile::sortKeyColumn(layout.keyFields[k]);
            const bool name = layout.keyFields[k] == *nameField;
            row += name ? ", ?" : ", ''";
            nameSortKey = nameSortKey || name;
        }
        if (seq) {
            columnList += ", seq";
            row += ", ?";
        }
        row += ")";
        const std::string insert =
            std::string("INSERT ") + (layout.keyed ? "OR IGNORE " : "") + "INTO records(" + columnList + ") VALUES ";
        tablefile::RowInserts inserts(*conn, insert, row);
        if (written) written = inserts.prepared();

        // Binds one file's values from parameter i on; gives the next index.
        // The sort keys of one batch, kept until its statement has run.
        std::vector<std::string> sortKeys(inserts.batch());
        std::string path;
        auto bindFile = [&](Stmt& q, int i, std::size_t r, std::size_t inBatch) {
            const Listed& f = files[r];
            if (r + kAhead < files.size()) arena.prefetch(files[r + kAhead].name);
            const std::string_view name = nameOf(f);
            q.bindTextNoCopy(i++, name);
            if (needStat) {
                // The file's details, taken now (it may have gone since: then blank).
                path.assign(name);
                struct stat st {};
                const bool known = fstatat(dirFd, path.c_str(), &st, 0) == 0;
                std::tm tm{};
                if (known && (dateField || timeField)) localtime_r(&st.st_mtime, &tm);
                auto put = [&](const std::optional<int>& field, const Value& v) {
                    if (!field) return;
                    auto coerced = known ? coerceTo(s.fields[*field], v) : std::nullopt;
                    if (coerced && checkFits(s.fields[*field], *coerced))
                        tablefile::bindValue(q, i, s.fields[*field].type, *coerced, false);
                    else
                        q.bindNull(i);
                    ++i;
                };
                put(sizeField, Value(static_cast<double>(st.st_size)));
                put(dateField, Value(Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}));
                put(timeField, Value(TimeOfDay{tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)}));
            }
            if (nameSortKey) {
                std::string& key = sortKeys[inBatch];
                key.clear();
                appendFolded(key, name);
                q.bindTextNoCopy(i++, key);
                if (samples) {
                    if (samples->sampledNext())
                        samples->add({StoredValue::ofText(key), StoredValue::ofText(std::string(name))});
                    else
                        samples->skip();
                }
            }
            if (seq) q.bindInt(i++, *seq + static_cast<std::int64_t>(r) * tablefile::kSeqGap);
            return i;
        };
        for (std::size_t from = 0, rows = 0; written && from < files.size(); from += rows) {
            Stmt& q = inserts.next(files.size() - from, &rows);
            int i = 1;
            for (std::size_t r = from; r < from + rows; ++r) i = bindFile(q, i, r, r - from);
            if (auto done = q.step(); !done) written = tablefile::writeFailure(done.failure(), s, nullptr);
            q.reset();
        }
        if (written) written = tx.commit();
    }
    bool keep = true;
    if (quick) {
        // The connection goes on as it was for every later write; one that
        // cannot be put back is not kept for them.
        keep = conn->exec("PRAGMA synchronous = " + std::to_string(level)).ok();
        if (written && (othersCameIn || !keep))
            syncFile(*tablePath);
        else if (written)
            syncLater(*tablePath);
    }
    if (!written) {
        if (!exists) {
            // The table made for this listing goes again, as it came: whole.
            conn.reset();
            fs::remove(*tablePath, ec);
        }
        return fail("the listing could not be written to " + tableName + ": " + written.reason());
    }
    if (samples && samples->restamp(conn->stamp())) keepPositions(viewOf(*tablePath, {}), std::move(samples));
    if (keep) tablefile::keepTable(std::move(conn), s);
    return {};
}

}  // namespace host::data
