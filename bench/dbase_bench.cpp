// dBASE files through the host's table interface, 100,000 records: reading
// every record into host values against a plain loop in this program that
// reads the same file and makes the same conversions (cp1252 to UTF-8,
// numbers, dates, Logicals) without the host's layers; and updating one
// record, synced to the disk, whose median must stay within 2 ms.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/ratios.h"
#include "host/data/dbase/dbf_file.h"
#include "host/data/table_access.h"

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

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("dbase_read/100000", readThroughInterface)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("baseline_dbase_read/100000", baselineRead)->Unit(benchmark::kMillisecond)->UseRealTime();
    // With manual time the library counts only what SetIterationTime reports. The fixed 200 rounds
    // keep it from choosing a number of its own.
    benchmark::RegisterBenchmark("dbase_update_synced/100000", updateOneSynced)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(200);
    benchmark::RegisterBenchmark("baseline_write_synced/100000", baselineWriteSynced)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(200);
    int rc = zorbel_bench::runWithRatios(argc, argv,
                                         {{"dbase_read/100000", "baseline_dbase_read/100000", 1.5},
                                          {"dbase_update_synced/100000", "baseline_write_synced/100000", 0}});
    // Empty when the update benchmark was filtered out or skipped; there is no median to print
    // then.
    if (!updateTimes.empty()) {
        std::sort(updateTimes.begin(), updateTimes.end());
        // With 200 times this is entry 100 of the sorted list, the upper of the two middle ones.
        // The verdict is only printed; the exit code comes from runWithRatios.
        const double median = updateTimes[updateTimes.size() / 2];
        std::printf("%-44s median %.3f ms over %zu updates, target 2.00 ms  %s\n", "dbase_update_synced/100000", median,
                    updateTimes.size(), median <= 2.0 ? "ok" : "MISSED");
    }
    return rc;
}
