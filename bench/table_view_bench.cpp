// A table view of 10,000 and 100,000 records (Name, Size, Date, Time),
// keyed and unkeyed, scrolled to its end by PageDown through the host's form
// runtime, each page read and each shown cell formatted as a desktop paints
// it; against a same-run anchor that reads the same file page by page by
// key with one prepared statement, reset and reused (WHERE key > last
// ORDER BY key LIMIT 12), formatting each cell the same way. A dBASE price
// list of 100,000 and 1,000,000 records in the same view, against the view
// on a copy of it in a table of the host's own.
#include <sqlite3.h>

#include <map>
#include <memory>

#include "bench/dbase_fixture.h"
#include "bench/form_fixture.h"
#include "bench/ratios.h"
#include "host/data/dbase/dbf_file.h"
#include "host/data/filesystem.h"
#include "host/data/table.h"
#include "host/data/table_file.h"
#include "host/ui/binding.h"
#include "host/ui/form.h"

namespace {

using namespace host;
using namespace host::data;
using zorbel_bench::FormRuntime;
using zorbel_bench::Workspace;

// The anchor's two statements spell this number out as LIMIT 12 and its loop takes a shorter page
// for the last one, so the three must change together.
constexpr int kPage = 12;

// For example view_k10000. The same name serves as file name, form name and key of the cache in
// viewTable, and the anchor builds its file path from it.
std::string tableName(int count, bool keyed) { return (keyed ? "view_k" : "view_u") + std::to_string(count); }

// The table, listed from the folder of `count` files; made once.
const std::string& viewTable(int count, bool keyed, std::string* why) {
    // Failure is kept too, as an empty string, so a table is tried once per process. The returned
    // references stay valid because a std::map does not move its elements when others are added.
    static std::map<std::string, std::string> made;
    const std::string name = tableName(count, keyed);
    if (made.count(name)) return made[name];
    Workspace& w = Workspace::get();
    auto t = Table::create(w.root() / (name + ".db"),
                           {{"Name", {'A', 255}}, {"Size", {'N', 0}}, {"Date", {'D', 0}}, {"Time", {'T', 0}}});
    // Carries the first failure forward: the index is made only for a keyed table that could be
    // created, and the listing below runs only if both steps went well.
    host::Result<> ready = t ? (keyed ? t->index({"Name"}) : host::Result<>()) : host::Result<>(t.failure());
    HostNames names(w.aliases());
    if (ready) ready = enumFileList(names, w.folder(count) + "*.*", ":bench:" + name);
    if (!ready) {
        *why = ready.reason();
        return made[name] = "";
    }
    FormRuntime::writeForm(name, zorbel_bench::frameForm(":bench:" + name + ".db", true));
    return made[name] = ":bench:" + name;
}

// PageDown from the first row to the last in the form's table frame.
void pageDownToEnd(benchmark::State& state, const std::string& form) {
    FormRuntime fr;
    ui::FormHandle h(*fr.rt);
    if (!h.Open(form)) return state.SkipWithError("the form does not open");
    ui::Form& f = *h.form();
    ui::UIObject* frame = f.object("FSelect");
    ui::Binding* b = f.binding(*frame);
    long pages = 0;
    std::vector<std::string> shown;
    for (auto _ : state) {
        // Inside the timed loop, because the iteration before left the view on its last row and
        // the paging loop below would end at once.
        if (!f.action(*frame, ui::DataAction::DataBegin)) {
            state.SkipWithError("the view does not go to its first row");
            break;
        }
        pages = 0;
        // The key press has to move the current row for this loop to end. The rows are read after
        // it, from the frame's new top row.
        while (b->currentRow() < b->rowCount()) {
            f.keyPress({ui::VK_NEXT, ""});
            auto rows = b->rows(frame->topRow, f.rowsShown(*frame));  // as a desktop paints the view
            const Structure& st = b->structure();
            for (const Record& r : rows.value())
                for (std::size_t i = 0; i < r.size(); ++i) shown.push_back(f.valueText(r[i], st.fields[i].type));
            benchmark::DoNotOptimize(shown.data());
            // Clearing keeps the vector's capacity, so later pages of the same size do not pay for
            // growing it again.
            shown.clear();
            ++pages;
        }
    }
    // Both counters describe the last iteration; pages starts from zero in each one.
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["rows"] = static_cast<double>(b->rowCount());
}

// The table and its form are made before the timed loop in pageDownToEnd starts, so their cost
// stays out of the result.
void scroll(benchmark::State& state, int count, bool keyed) {
    std::string why;
    const std::string& form = viewTable(count, keyed, &why);
    if (form.empty()) return state.SkipWithError(why.c_str());
    pageDownToEnd(state, form);
}

// sqlite3_close_v2 accepts a connection that still has open statements and puts off the closing.
// The functions here declare the connection before its statements all the same, so the statements
// are finalized first.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Page after page by key on the same file, each row's four values read
// and formatted as the view formats them.
void anchor(benchmark::State& state, int count, bool keyed) {
    std::string why;
    const std::string& form = viewTable(count, keyed, &why);
    if (form.empty()) return state.SkipWithError(why.c_str());
    // The form is opened just for its valueText, so that both sides of the comparison format cells
    // with the same code; the rows come straight from SQLite.
    FormRuntime fr;  // for the view's formats
    ui::FormHandle h(*fr.rt);
    if (!h.Open(form)) return state.SkipWithError("the form does not open");
    const ui::Form& f = *h.form();
    const FieldType name{'A', 255}, size{'N', 0}, date{'D', 0}, time{'T', 0};
    sqlite3* raw = nullptr;
    sqlite3_open((Workspace::get().root() / (tableName(count, keyed) + ".db")).c_str(), &raw);
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    // The pair has to tell every row from every other, as the next page starts strictly after it.
    // Rows are compared by the first column and, where that is equal, by the second: after (5, 9)
    // come (5, 10) and then (6, 1). It also fills result columns 0 and 1, which puts the four
    // values at 2 to 5.
    const std::string order = keyed ? "c0_key, c0" : "seq, rowid";
    const std::string select = "SELECT " + order + ", c0, c1, c2, c3 FROM records ";
    sqlite3_stmt *s1 = nullptr, *s2 = nullptr;
    sqlite3_prepare_v2(raw, (select + "ORDER BY " + order + " LIMIT 12").c_str(), -1, &s1, nullptr);
    sqlite3_prepare_v2(raw, (select + "WHERE (" + order + ") > (?, ?) ORDER BY " + order + " LIMIT 12").c_str(), -1,
                       &s2, nullptr);
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> first(s1), next(s2);
    long pages = 0;
    std::vector<std::string> shown;
    for (auto _ : state) {
        pages = 0;
        // The first page has no key to start after, so it uses the statement without parameters;
        // every further page of the iteration uses s2.
        sqlite3_stmt* q = s1;
        std::string k0, k1;
        std::int64_t i0 = 0, i1 = 0;
        while (true) {
            if (q == s2) {
                if (keyed) {
                    sqlite3_bind_text(s2, 1, k0.data(), static_cast<int>(k0.size()), SQLITE_STATIC);
                    sqlite3_bind_text(s2, 2, k1.data(), static_cast<int>(k1.size()), SQLITE_STATIC);
                } else {
                    sqlite3_bind_int64(s2, 1, i0);
                    sqlite3_bind_int64(s2, 2, i1);
                }
            }
            long rows = 0;
            while (sqlite3_step(q) == SQLITE_ROW) {
                ++rows;
                // SQLite reads a NULL as 0 through the number calls, so the type is asked first to
                // show an empty cell and not a zero.
                auto blank = [&](int col) { return sqlite3_column_type(q, col) == SQLITE_NULL; };
                shown.push_back(f.valueText(
                    Value(std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)),
                                      static_cast<std::size_t>(sqlite3_column_bytes(q, 2)))),
                    name));
                shown.push_back(blank(3) ? std::string() : f.valueText(Value(sqlite3_column_double(q, 3)), size));
                // Dates are stored as the number yyyymmdd: 20260115 / 10000 is 2026, / 100 % 100
                // is 1 and % 100 is 15.
                const std::int64_t d = sqlite3_column_int64(q, 4), t = sqlite3_column_int64(q, 5);
                shown.push_back(blank(4) ? std::string()
                                         : f.valueText(Value(Date{static_cast<int>(d / 10000),
                                                                  static_cast<int>(d / 100 % 100),
                                                                  static_cast<int>(d % 100)}),
                                                       date));
                // Times are stored as seconds since midnight: 3725 gives hour 1, minute 62 % 60 =
                // 2 and second 5.
                shown.push_back(blank(5) ? std::string()
                                         : f.valueText(Value(TimeOfDay{static_cast<int>(t / 3600),
                                                                       static_cast<int>(t / 60 % 60),
                                                                       static_cast<int>(t % 60)}),
                                                       time));
                // Overwritten for each row, so after the page it holds the key of the last row,
                // where the next page goes on.
                if (keyed) {
                    k0.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
                    k1.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
                } else {
                    i0 = sqlite3_column_int64(q, 0);
                    i1 = sqlite3_column_int64(q, 1);
                }
            }
            // A statement must be reset before it can be bound again, and s1 must be ready for the
            // next iteration.
            sqlite3_reset(q);
            benchmark::DoNotOptimize(shown.data());
            shown.clear();
            ++pages;
            // 10,000 rows end on page 834 with 4 rows. A count divisible by 12 takes one more,
            // empty read to find the end, and that read counts as a page.
            if (rows < kPage) break;
            q = s2;
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
}


// ---- a dBASE file and its copy

// The price list of `count` records as a .dbf, or its copy in a table of the
// host's own; gives the view's form, made once ("" when it could not be).
const std::string& priceListView(int count, bool dbase, std::string* why) {
    static std::map<std::string, std::string> made;
    const std::string name = std::string(dbase ? "prices_dbf" : "prices_db") + std::to_string(count);
    if (made.count(name)) return made[name];
    Workspace& w = Workspace::get();
    const auto dbf = w.root() / ("prices" + std::to_string(count) + ".dbf");
    // The .dbf is shared by both views and written by whichever runs first. The reason must come
    // in empty, since the steps below take an empty one to mean that all went well so far.
    if (!std::filesystem::exists(dbf)) *why = zorbel_bench::writePriceList(dbf, count, false);
    std::string table = ":bench:prices" + std::to_string(count) + ".dbf";
    if (why->empty() && !dbase) {
        // The copy: the same values in one transaction, as the host stores them.
        table = ":bench:prices" + std::to_string(count) + ".db";
        const auto db = w.root() / ("prices" + std::to_string(count) + ".db");
        auto t = Table::create(db, {{"ARTIKEL", {'A', 30}}, {"PREIS", {'N', 0}}, {"MENGE", {'N', 0}},
                                    {"GUELTIG", {'D', 0}}, {"VORRAT", {'L', 0}}});
        auto source = dbase::DbfFile::open(dbf);
        if (!t || !source) *why = !t ? t.reason() : source.reason();
        // Lets go of the Table before SQLite opens the same file on a connection of its own.
        t = host::fail("closed");
        sqlite3* raw = nullptr;
        sqlite3_open(db.c_str(), &raw);
        std::unique_ptr<sqlite3, DbCloser> conn(raw);
        // One transaction for all rows, as a commit per insert would make a million-row copy very
        // slow. After an error COMMIT is left out, and closing the connection rolls the rows back.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO records(c0, c1, c2, c3, c4, seq) VALUES(?, ?, ?, ?, ?, ?)", -1, &ins,
                           nullptr);
        std::unique_ptr<sqlite3_stmt, StmtFinalizer> insert(ins);
        for (int i = 0; why->empty() && i < count; ++i) {
            auto r = source->read(static_cast<std::uint32_t>(i));
            if (!r) {
                *why = r.reason();
                break;
            }
            const std::string text = (*r)[0].asString();
            const Date d = (*r)[3].asDate();
            // SQLITE_TRANSIENT makes SQLite copy the text: a binding outlives sqlite3_reset, while
            // this string ends with the loop pass.
            sqlite3_bind_text(ins, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, 2, (*r)[1].asNumber());
            sqlite3_bind_double(ins, 3, (*r)[2].asNumber());
            // The yyyymmdd number that the anchor takes apart again: 15 January 2026 becomes
            // 20260000 + 100 + 15 = 20260115.
            sqlite3_bind_int64(ins, 4, std::int64_t(d.year) * 10000 + d.month * 100 + d.day);
            sqlite3_bind_int64(ins, 5, (*r)[4].asLogical() ? 1 : 0);
            // Keeps the order of the .dbf: record 0 gets kSeqGap, record 1 twice that, and so on.
            sqlite3_bind_int64(ins, 6, (i + 1) * tablefile::kSeqGap);
            if (sqlite3_step(ins) != SQLITE_DONE) *why = sqlite3_errmsg(raw);
            sqlite3_reset(ins);
        }
        if (why->empty() && sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            *why = sqlite3_errmsg(raw);
    }
    if (!why->empty()) return made[name] = "";
    // The form names three of the five fields, the same ones for both files, so the two views
    // differ in their storage alone.
    FormRuntime::writeForm(name, zorbel_bench::frameFormOf(table, {"ARTIKEL", "PREIS", "GUELTIG"}));
    return made[name] = ":bench:" + name;
}

void scrollPriceList(benchmark::State& state, int count, bool dbase) {
    std::string why;
    const std::string& form = priceListView(count, dbase, &why);
    if (form.empty()) return state.SkipWithError(why.c_str());
    pageDownToEnd(state, form);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<zorbel_bench::Target> targets;
    for (bool keyed : {true, false}) {
        const std::string kind = keyed ? "keyed" : "unkeyed";
        for (int count : {10000, 100000}) {
            const std::string suffix = kind + "/" + std::to_string(count);
            // This only registers the run; its table is made when the benchmark first executes.
            // The name must match the one in the targets letter for letter.
            benchmark::RegisterBenchmark(("page_down_to_end/" + suffix).c_str(), scroll, count, keyed)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("anchor_by_key/" + suffix).c_str(), anchor, count, keyed)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            targets.push_back({"page_down_to_end/" + suffix, "anchor_by_key/" + suffix, 1.5});
        }
        // Ten times the records, at most twelve times the time: no quadratic scroll.
        targets.push_back({"page_down_to_end/" + kind + "/100000", "page_down_to_end/" + kind + "/10000", 12});
    }
    for (int count : {100000, 1000000}) {
        const std::string suffix = "/" + std::to_string(count);
        benchmark::RegisterBenchmark(("dbf_page_down_to_end" + suffix).c_str(), scrollPriceList, count, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("db_copy_page_down_to_end" + suffix).c_str(), scrollPriceList, count, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        targets.push_back({"dbf_page_down_to_end" + suffix, "db_copy_page_down_to_end" + suffix, 1.5});
    }
    // Ten times the records may take at most eleven times as long, which holds the .dbf view to
    // roughly linear growth.
    targets.push_back({"dbf_page_down_to_end/1000000", "dbf_page_down_to_end/100000", 11});
    return zorbel_bench::runWithRatios(argc, argv, targets);
}
