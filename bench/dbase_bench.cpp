// dBASE files through the host's table interface, 100,000 records: reading
// every record into host values against a plain loop in this program that
// reads the same file and makes the same conversions (cp1252 to UTF-8,
// numbers, dates, Logicals) without the host's layers; and updating one
// record, synced to the disk, whose median must stay within 2 ms.
// A script's scan summing a field over 100,000 and 1,000,000 records (every
// 7th deleted), against a C loop that reads the file's bytes and parses the
// same field, with the growth from the one to the other and the scan's peak
// memory above the program's size before it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/dbase_fixture.h"
#include "bench/fixture.h"
#include "bench/ratios.h"
#include "host/data/dbase/dbf_file.h"
#include "host/data/table_access.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"

namespace {

using namespace host;
using namespace host::data;
namespace fs = std::filesystem;

constexpr int kRows = 100000;

// The price list of 100,000 records in cp1252, made once.
struct PriceList {
    // `dir` is a fresh temporary folder that belongs to this object alone, so the destructor may
    // remove it whole.
    fs::path dir, file;
    std::string error;

    // Made by the first benchmark that asks and removed when the program exits. The update
    // benchmarks write to the same file, but in place, so the number and size of the records stay
    // as the readers expect.
    static PriceList& get() {
        static PriceList p;
        return p;
    }
    ~PriceList() {
        std::error_code ec;
        // The form with an error code does not throw for a failed removal, which a destructor must
        // not do.
        fs::remove_all(dir, ec);
    }

private:
    PriceList() {
        std::string tmpl = (fs::temp_directory_path() / "zorbel-dbase-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        file = dir / "preise.dbf";
        // Byte 0 of a record is its deletion mark, so these fields start at bytes 1, 31, 41, 47
        // and 55 and a record takes 1+30+10+6+8+1 = 56 bytes. The two baselines have offsets from
        // this layout written into them, so a changed field means changing them too.
        auto f = dbase::DbfFile::create(file,
                                        {{"ARTIKEL", 'C', 30, 0},
                                         {"PREIS", 'N', 10, 2},
                                         {"MENGE", 'N', 6, 0},
                                         {"GUELTIG", 'D', 8, 0},
                                         {"VORRAT", 'L', 1, 0}});
        if (!f) {
            error = f.reason();
            return;
        }
        // Without this, each of the 100,000 appends could wait for the disk.
        f->setSync(false);
        // Given in UTF-8, four of the five with a letter outside ASCII, so that the conversion has
        // work to do. The literal is split before "brot" because a hex escape takes in every hex
        // digit that follows, and b is one.
        const char* stems[] = {"K\xC3\xA4se", "Br\xC3\xB6tchen", "M\xC3\xBCsli", "Wei\xC3\x9F" "brot", "Apfel"};
        for (int i = 0; i < kRows; ++i) {
            // Record i = 7 gets the third stem with " Nr. 7", the price 0.07, the quantity 7, the
            // date 2007-08-08 and false. Days stop at 28, so the date exists in every month.
            Record r{Value(std::string(stems[i % 5]) + " Nr. " + std::to_string(i)), Value(0.01 * (i % 100000)),
                     Value(static_cast<double>(i % 1000)), Value(Date{2000 + i % 25, 1 + i % 12, 1 + i % 28}),
                     Value(i % 3 == 0)};
            if (auto w = f->append(r); !w) {
                error = w.reason();
                return;
            }
        }
        // On the disk before anything is timed: a synced update then waits
        // for its own record only, not for the whole new file.
        if (auto s = f->syncNow(); !s) error = s.reason();
    }
};

void readThroughInterface(benchmark::State& state) {
    PriceList& p = PriceList::get();
    if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
    auto t = openTable(p.file);
    if (!t) return state.SkipWithError(t.reason().c_str());
    for (auto _ : state) {
        auto rows = (*t)->records(1, kRows);
        // Checked in each round, so that a read cut short is not timed as a fast one.
        if (!rows || rows->size() != static_cast<std::size_t>(kRows)) return state.SkipWithError("records missing");
        benchmark::DoNotOptimize(rows->data());
    }
}

// cp1252 to UTF-8 as a plain loop would do it: a table of the upper half.
std::string cp1252ToUtf8(std::string_view in) {
    // Filled on the first call only, by way of the host's decoder; after that a conversion costs
    // one lookup for each byte of the upper half.
    static const char16_t* const table = [] {
        static char16_t t[128];
        for (int b = 0; b < 128; ++b) {
            auto u = dbase::decode(dbase::CodePage::Cp1252, std::string(1, static_cast<char>(0x80 + b)));
            char32_t c = 0;
            const auto* s = reinterpret_cast<const unsigned char*>(u.data());
            // Takes the code point back out of the UTF-8 bytes. Byte E4 decodes to C3 A4, and 3<<6
            // | 24 gives E4 in hex; byte 80, the euro sign, decodes to E2 82 AC and gives 20AC. A
            // result of another length leaves 0 in the table. Three bytes reach FFFF at most, so
            // 16 bits are enough.
            if (u.size() == 2) c = (s[0] & 0x1F) << 6 | (s[1] & 0x3F);
            if (u.size() == 3) c = (s[0] & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
            t[b] = static_cast<char16_t>(c);
        }
        return t;
    }();
    std::string out;
    // An accented letter grows from one byte to two; the spare 8 bytes cover the few in a name
    // without a second allocation.
    out.reserve(in.size() + 8);
    for (char ch : in) {
        // Where char is signed, E4 would be negative, pass the test for ASCII and be copied
        // unconverted.
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
            continue;
        }
        char16_t c = table[b - 0x80];
        // UTF-8 needs a third byte from 800 hex on: E4 is written as C3 A4, but 20AC as E2 82 AC.
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Returns a view into the same bytes, valid as long as they are; a field of spaces gives an empty
// view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

Value number(std::string_view s) {
    // from_chars does not skip leading spaces, and numbers stand right-aligned in their field, so
    // "      0.07" must be trimmed to be read. A field of spaces is blank, not 0; text that is no
    // number leaves `d` at 0.
    s = trimmed(s);
    if (s.empty()) return Value::blank();
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return Value(d);
}

void baselineRead(benchmark::State& state) {
    PriceList& p = PriceList::get();
    if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
    for (auto _ : state) {
        std::FILE* f = std::fopen(p.file.c_str(), "rb");
        if (!f) return state.SkipWithError("cannot open the file");
        unsigned char head[32];
        if (std::fread(head, 1, 32, f) != 32) return state.SkipWithError("short header");
        // The sizes are stored with the low byte first: a record of 56 bytes has 38 00 in hex at
        // bytes 10 and 11.
        const std::size_t headerSize = head[8] | head[9] << 8, recordSize = head[10] | head[11] << 8;
        // 100,000 is 186A0 in hex and stands as A0 86 01 00. The top byte is widened before its
        // shift, since a value of 80 hex or more moved up by 24 bits would not fit an int.
        const std::size_t count = head[4] | head[5] << 8 | head[6] << 16 | static_cast<std::size_t>(head[7]) << 24;
        // All records are fetched in one read, 5,600,000 bytes for this file, and then cut up in
        // memory.
        std::string bytes(count * recordSize, '\0');
        std::fseek(f, static_cast<long>(headerSize), SEEK_SET);
        std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (got != bytes.size()) return state.SkipWithError("short read");
        std::vector<Record> rows;
        rows.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::string_view r(bytes.data() + i * recordSize, recordSize);
            // A star in the first byte marks a deleted record; a live one has a space there.
            if (r[0] == '*') continue;
            Record rec;
            rec.reserve(5);
            // Only spaces at the end are padding in a character field, so trimmed(), which also
            // cuts the front, is not used here.
            std::string_view name = r.substr(1, 30);
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            rec.push_back(name.empty() ? Value::blank() : Value(cp1252ToUtf8(name)));
            rec.push_back(number(r.substr(31, 10)));
            rec.push_back(number(r.substr(41, 6)));
            std::string_view d = r.substr(47, 8);
            // Both eight spaces and eight zeros stand for no date.
            if (trimmed(d).empty() || d == "00000000") {
                rec.push_back(Value::blank());
            } else {
                // Reads n digits from position `at`: "20070808" gives 2007 from (0, 4), 8 from (4,
                // 2) and 8 from (6, 2). The characters are not tested for being digits.
                auto dig = [&](int at, int n) {
                    int v = 0;
                    for (int k = 0; k < n; ++k) v = v * 10 + (d[at + k] - '0');
                    return v;
                };
                rec.push_back(Value(Date{dig(0, 4), dig(4, 2), dig(6, 2)}));
            }
            // The last byte of the record. Besides the letters for true and false, anything else,
            // such as a space or a question mark, counts as blank.
            const char l = r[55];
            rec.push_back(l == 'T' || l == 't' || l == 'Y' || l == 'y'   ? Value(true)
                          : l == 'F' || l == 'f' || l == 'N' || l == 'n' ? Value(false)
                                                                         : Value::blank());
            rows.push_back(std::move(rec));
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

// Global because a benchmark function returns nothing; main takes the median from it after the
// run.
std::vector<double> updateTimes;  // milliseconds, one per synced update

void updateOneSynced(benchmark::State& state) {
    PriceList& p = PriceList::get();
    if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
    auto t = openTable(p.file);
    if (!t) return state.SkipWithError(t.reason().c_str());
    TableAccess& table = **t;
    long n = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 100,000, so the record numbers 1, 7920, 15839 and so on are
        // spread over the file, and none repeats until all have been used.
        table.moveToRecNo(1 + (n * 7919) % kRows);
        Record r = *table.record();
        // Also advances n, which picks the record of the next round. Moving and reading are done
        // before the clock starts, so only the update is timed.
        r[1] = Value(0.01 * static_cast<double>(n++ % 1000));
        auto start = std::chrono::steady_clock::now();
        auto w = table.updateRecord(r);
        auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!w) return state.SkipWithError(w.reason().c_str());
        // The library wants seconds, while the list for the median holds milliseconds.
        state.SetIterationTime(took);
        updateTimes.push_back(took * 1000);
    }
}

// The same write made plainly: one record's bytes in place, then fdatasync.
void baselineWriteSynced(benchmark::State& state) {
    PriceList& p = PriceList::get();
    if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
    auto layout = dbase::DbfFile::open(p.file);
    if (!layout) return state.SkipWithError(layout.reason().c_str());
    // The header is read through the host once, before the loop, just to learn where the records
    // start and how long they are.
    const long headerSize = layout->header().headerSize, recordSize = layout->header().recordSize;
    std::FILE* f = std::fopen(p.file.c_str(), "r+b");
    if (!f) return state.SkipWithError("cannot open the file");
    const int fd = fileno(f);
    std::string rec(static_cast<std::size_t>(recordSize), ' ');
    long n = 0;
    for (auto _ : state) {
        const long at = 1 + (n * 7919) % kRows;
        auto start = std::chrono::steady_clock::now();
        // Record numbers start at 1, so record 1 lies right at the end of the header. pread and
        // pwrite take their own offset and bypass the buffer of the FILE.
        if (::pread(fd, rec.data(), rec.size(), headerSize + (at - 1) * recordSize) < 0) break;
        // Byte 40 is the last digit of PREIS, which fills bytes 31 to 40, so the record stays a
        // valid one.
        rec[40] = static_cast<char>('0' + n++ % 10);
        if (::pwrite(fd, rec.data(), rec.size(), headerSize + (at - 1) * recordSize) < 0 || ::fdatasync(fd) != 0) break;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::fclose(f);
}


// ---- a script's scan

// The price lists of 100,000 and 1,000,000 records in the bench workspace,
// the script that sums PREIS over one, and a runtime to play it.
struct ScanFixture {
    std::string error;
    QuietDesktop desktop{"nein", "nein"};
    std::unique_ptr<ui::Runtime> rt;

    static ScanFixture& get() {
        static ScanFixture f;
        return f;
    }
    static fs::path file(int rows) { return zorbel_bench::Workspace::get().root() / ("scan" + std::to_string(rows) + ".dbf"); }

private:
    ScanFixture() {
        zorbel_bench::Workspace& w = zorbel_bench::Workspace::get();
        for (int rows : {100000, 1000000}) {
            error = zorbel_bench::writePriceList(file(rows), rows, true);
            if (!error.empty()) return;
            std::ofstream(w.root() / ("scan" + std::to_string(rows) + ".ssl"))
                << "local c = host.tcursor(':bench:scan" << rows << ".dbf')\n"
                << "local sum = 0\n"
                   "for r in c:records() do\n"
                   "  sum = sum + r.fields.PREIS\n"
                   "end\n"
                   "c:close()\n"
                   "return sum\n";
        }
        rt = std::make_unique<ui::Runtime>(w.aliases());
        rt->setDesktop(&desktop);
    }
};

// The sum the scans must come to: the live records' prices.
double expectedSum(int rows) {
    double sum = 0;
    for (int i = 0; i < rows; ++i)
        if (i % 7 != 3) sum += zorbel_bench::priceOf(i);
    return sum;
}

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

double peakAboveIdleMb = -1;  // of the scan of a million records

void luaScanDbase(benchmark::State& state, int rows) {
    ScanFixture& f = ScanFixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const std::string script = ":bench:scan" + std::to_string(rows);
    double sum = 0;
    for (auto _ : state) {
        auto r = f.rt->playScript(script);
        if (!r) return state.SkipWithError(r.reason().c_str());
        sum = r->kind() == Value::Kind::Number ? r->asNumber() : -1;
    }
    if (std::abs(sum - expectedSum(rows)) > 1e-3 * rows) state.SkipWithError("the scan's sum is wrong");
    state.counters["sum"] = sum;
}

// One scan of a million records, run first: the program's peak resident
// size during it against its size just before, the fixture made and the
// runtime set up.
void luaScanMemory(benchmark::State& state) {
    ScanFixture& f = ScanFixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak counts from here on
        const long idle = statusKb("VmRSS:");
        auto r = f.rt->playScript(":bench:scan1000000");
        if (!r) return state.SkipWithError(r.reason().c_str());
        const long peak = statusKb("VmHWM:");
        // The largest of repeated runs: a later one finds the heap the first grew.
        if (idle > 0 && peak > 0) peakAboveIdleMb = std::max(peakAboveIdleMb, static_cast<double>(peak - idle) / 1024.0);
        state.counters["peak_above_idle_MB"] = peakAboveIdleMb;
    }
}

// The same sum through the host's table interface alone, as a script's scan
// steps under its Lua: what the .dbf side costs of the scan.
void cursorScanDbase(benchmark::State& state, int rows) {
    ScanFixture& f = ScanFixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    auto t = openTable(ScanFixture::file(rows));
    if (!t) return state.SkipWithError(t.reason().c_str());
    TableAccess& table = **t;
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (bool more = table.home(); more; more = table.next()) sum += table.fieldValue(1).asNumber();
    }
    if (std::abs(sum - expectedSum(rows)) > 1e-3 * rows) state.SkipWithError("the scan's sum is wrong");
    state.counters["sum"] = sum;
}

// The same sum as a plain program takes it: the file read a window at a
// time, each live record's PREIS parsed from its bytes.
void baselineParse(benchmark::State& state, int rows) {
    ScanFixture& f = ScanFixture::get();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const fs::path file = ScanFixture::file(rows);
    double sum = 0;
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return state.SkipWithError("cannot open the file");
        unsigned char head[32];
        if (::pread(fd, head, 32, 0) != 32) return state.SkipWithError("short header");
        const std::size_t headerSize = head[8] | head[9] << 8, recordSize = head[10] | head[11] << 8;
        const std::size_t count = head[4] | head[5] << 8 | head[6] << 16 | static_cast<std::size_t>(head[7]) << 24;
        // PREIS: the field after ARTIKEL, found from the descriptors.
        const std::size_t at = 1 + 30, width = 10;
        std::string window((256 * 1024 / recordSize) * recordSize, '\0');
        sum = 0;
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(count - done, window.size() / recordSize);
            if (::pread(fd, window.data(), n * recordSize, static_cast<off_t>(headerSize + done * recordSize)) !=
                static_cast<ssize_t>(n * recordSize))
                break;
            for (std::size_t k = 0; k < n; ++k) {
                const char* r = window.data() + k * recordSize;
                if (r[0] == '*') continue;
                const char* p = r + at;
                const char* e = p + width;
                while (p < e && *p == ' ') ++p;
                double d = 0;
                std::from_chars(p, e, d);
                sum += d;
            }
            done += n;
        }
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = sum;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("lua_scan_dbf_memory/1000000", luaScanMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dbase_read/100000", readThroughInterface)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("baseline_dbase_read/100000", baselineRead)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("dbase_update_synced/100000", updateOneSynced)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(200);
    benchmark::RegisterBenchmark("baseline_write_synced/100000", baselineWriteSynced)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(200);
    for (int rows : {100000, 1000000}) {
        const std::string n = "/" + std::to_string(rows);
        benchmark::RegisterBenchmark(("lua_scan_dbf" + n).c_str(), luaScanDbase, rows)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("cursor_scan_dbf" + n).c_str(), cursorScanDbase, rows)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("baseline_parse_dbf" + n).c_str(), baselineParse, rows)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    int rc = zorbel_bench::runWithRatios(argc, argv,
                                         {{"dbase_read/100000", "baseline_dbase_read/100000", 1.5},
                                          {"dbase_update_synced/100000", "baseline_write_synced/100000", 0},
                                          {"lua_scan_dbf/100000", "baseline_parse_dbf/100000", 5},
                                          {"lua_scan_dbf/1000000", "baseline_parse_dbf/1000000", 5},
                                          {"lua_scan_dbf/1000000", "lua_scan_dbf/100000", 11},
                                          {"cursor_scan_dbf/1000000", "baseline_parse_dbf/1000000", 0}});
    if (peakAboveIdleMb >= 0)
        std::printf("%-44s peak RSS %.1f MB above idle, target 16.0 MB  %s\n", "lua_scan_dbf/1000000", peakAboveIdleMb,
                    peakAboveIdleMb <= 16.0 ? "ok" : "MISSED");
    if (!updateTimes.empty()) {
        std::sort(updateTimes.begin(), updateTimes.end());
        const double median = updateTimes[updateTimes.size() / 2];
        std::printf("%-44s median %.3f ms over %zu updates, target 2.00 ms  %s\n", "dbase_update_synced/100000", median,
                    updateTimes.size(), median <= 2.0 ? "ok" : "MISSED");
    }
    return rc;
}
