// The report loader on any bytes. A report that loads is saved back (the
// saved text must load again and save the same), then laid out over a tiny
// table of odd values (blanks, the ends of every number range, the first
// and last dates, long and non-ASCII text), which every table name of the
// report reaches, and each page is made with its texts. Loading, reading,
// paging and formatting must fail with a reason or work: no crash, no hang.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/core/formats.h"
#include "host/report/report_data.h"
#include "host/report/report_file.h"
#include "host/report/report_layout.h"

namespace {

namespace fs = std::filesystem;
using namespace host;

// db/odd.db: Name A12, Amount N, Small S, Count I, Day D, At T, Ok L, Note M;
// unkeyed, so the records stay in this order (two share the name "a").
const fs::path& oddTable() {
    static const fs::path file = [] {
        fs::path f = fuzzing::workspace() / "db" / "odd.db";
        auto type = [](const char* t) { return *data::FieldType::parse(t); };
        auto t = data::Table::create(f,
                                     {{"Name", type("A12")},
                                      {"Amount", type("N")},
                                      {"Small", type("S")},
                                      {"Count", type("I")},
                                      {"Day", type("D")},
                                      {"At", type("T")},
                                      {"Ok", type("L")},
                                      {"Note", type("M")}});
        if (!t) std::abort();
        auto c = data::Cursor::open(f);
        if (!c) std::abort();
        using Lim16 = std::numeric_limits<SmallInt>;
        using Lim32 = std::numeric_limits<LongInt>;
        const data::Record records[] = {
            {Value("a"), Value(-0.0), Value(Lim16::min()), Value(Lim32::min()), Value(Date{1, 1, 1}),
             Value(TimeOfDay{0, 0, 0}), Value(false), Value("")},
            {Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()},
            {Value("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80 zw\xc3\xb6lf"), Value(1.7e308), Value(Lim16::max()),
             Value(Lim32::max()), Value(Date{9999, 12, 31}), Value(TimeOfDay{23, 59, 59}), Value(true),
             Value(std::string(3000, 'm') + "\n\tend")},
            {Value("a"), Value(-4.9e-324), Value(SmallInt(0)), Value(LongInt(0)), Value(Date{2000, 2, 29}),
             Value(TimeOfDay{12, 0, 0}), Value(), Value("line\r\nbreak")},
            {Value("{PageNumber}"), Value(123456789.125), Value(SmallInt(-1)), Value(LongInt(-1)), Value(Date{1900, 2, 28}),
             Value(), Value(false), Value()},
        };
        for (const auto& r : records) {
            c->end();
            if (!c->insertRecord(r)) std::abort();
        }
        return f;
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path table = oddTable();
    static Formats formats = [] {
        Formats f;
        if (!f.FormatAdd("LongDate", "dd1m4y2o(%m %d, %y)") || !f.FormatAdd("AmPm", "tna( am),tnp( pm),th1m2o(%h:%m)") ||
            !f.FormatAdd("JaNein", "lt(\"ja\"),lf(\"nein\")"))
            std::abort();
        return f;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto loaded = report::parseReport(text);
    if (!loaded) {
        if (loaded.reason().empty()) std::abort();  // a failure always says why
        return 0;
    }
    const report::Report& r = *loaded;

    // Saving loses nothing the loader took: the saved text loads and saves the same.
    const std::string saved = report::reportToJson(r);
    auto again = report::parseReport(saved);
    if (!again || report::reportToJson(*again) != saved) std::abort();

    auto resolve = [](const std::string&) -> std::optional<fs::path> { return table; };
    auto read = report::ReportData::open(r, resolve);
    if (!read) return 0;
    auto layout = report::ReportLayout::make(r, *read);
    if (!layout) return 0;
    const report::RunInfo run{{2024, 2, 29}, {23, 59, 59}};
    const long pages = std::min<long>(layout->pageCount(), 64);
    for (long p = 1; p <= pages; ++p) {
        const report::Page page = layout->page(p, formats, run);
        std::size_t length = 0;
        for (const report::PageItem* item : page.textsInReadingOrder()) length += item->text.size();
        if (length > (std::size_t{1} << 30)) std::abort();  // reads every text through its pointer
    }
    return 0;
}
