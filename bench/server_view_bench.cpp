// Tables on a PostgreSQL server (a throwaway cluster): a table view of
// 100,000 server rows scrolled to its end by PageDown, each page read as a
// desktop paints it, against psql reading the same rows with FETCH_COUNT
// set to the page size; and the peak memory of reading 1,000,000 rows
// through the table interface, above the idle process.
#include <map>
#include <fstream>

#include "bench/form_fixture.h"
#include "bench/ratios.h"
#include "host/data/server/server_link.h"
#include "host/data/server/server_path.h"
#include "host/data/table_access.h"
#include "host/ui/binding.h"
#include "host/ui/form.h"
#include "tests/support/pg_cluster.h"

namespace {

using namespace host;
using zorbel_bench::FormRuntime;
using zorbel_bench::Workspace;

constexpr int kPage = 12;

// A table of `count` rows on the cluster, made once; "" when there is no cluster.
std::string serverTable(int count, std::string* why) {
    static std::map<int, std::string> made;
    if (made.count(count)) return made[count];
    PgCluster* pg = PgCluster::get();
    if (!pg) {
        *why = "no PostgreSQL cluster: " + PgCluster::whyNot();
        return "";
    }
    const std::string name = "big" + std::to_string(count);
    pg->psql("CREATE TABLE " + name + " (\"Name\" varchar(255) PRIMARY KEY, \"Size\" double precision, \"Date\" date, "
             "\"Time\" time(0)); INSERT INTO " + name + " SELECT 'Name' || lpad(i::text, 8, '0'), i, "
             "date '2026-01-01' + i % 365, time '00:00:00' + (i % 86400) * interval '1 second' "
             "FROM generate_series(1, " + std::to_string(count) + ") AS i; VACUUM ANALYZE " + name + ";");
    return made[count] = name;
}

data::Aliases serverAliases() {
    data::Aliases a = Workspace::get().aliases();
    if (PgCluster* pg = PgCluster::get()) a.addAlias("srv", "Standard", pg->uri());
    return a;
}

void scroll(benchmark::State& state, int count) {
    std::string why;
    const std::string table = serverTable(count, &why);
    if (table.empty()) return state.SkipWithError(why.c_str());
    FormRuntime::writeForm("srv_" + table, zorbel_bench::frameForm(":srv:" + table + ".db", true));
    QuietDesktop desktop;
    ui::Runtime rt(serverAliases());
    rt.setDesktop(&desktop);
    ui::FormHandle h(rt);
    if (!h.Open(":bench:srv_" + table)) return state.SkipWithError("the form does not open");
    ui::Form& f = *h.form();
    ui::UIObject* frame = f.object("FSelect");
    ui::Binding* b = f.binding(*frame);
    long pages = 0;
    for (auto _ : state) {
        if (!f.action(*frame, ui::DataAction::DataBegin)) {
            state.SkipWithError("the view does not go to its first row");
            break;
        }
        pages = 0;
        while (b->currentRow() < b->rowCount()) {
            f.keyPress({ui::VK_NEXT, ""});
            auto rows = b->rows(frame->topRow, f.rowsShown(*frame));
            if (!rows) return state.SkipWithError(rows.reason().c_str());
            benchmark::DoNotOptimize(rows.value().data());
            ++pages;
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["rows"] = static_cast<double>(b->rowCount());
    rt.closeAllWindows();
}

// psql reading the same rows in key order, a page of rows per FETCH.
void psqlAnchor(benchmark::State& state, int count) {
    std::string why;
    const std::string table = serverTable(count, &why);
    if (table.empty()) return state.SkipWithError(why.c_str());
    PgCluster* pg = PgCluster::get();
    for (auto _ : state)
        pg->psql("\\set FETCH_COUNT " + std::to_string(kPage) + "\n\\o /dev/null\nSELECT * FROM " + table +
                 " ORDER BY \"Name\";\n");
}

long peakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Every row of 1,000,000 read through the table interface, a page at a time.
void readAllMemory(benchmark::State& state) {
    std::string why;
    const std::string table = serverTable(1000000, &why);
    if (table.empty()) return state.SkipWithError(why.c_str());
    double above = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
        const long idle = peakKb();
        auto t = data::openTable(data::server::serverPath(PgCluster::get()->uri(), table + ".db"));
        if (!t) return state.SkipWithError(t.reason().c_str());
        long n = (*t)->nRecords();
        for (long from = 1; from <= n; from += kPage) benchmark::DoNotOptimize((*t)->records(from, kPage));
        above = static_cast<double>(peakKb() - idle) / 1024.0;
    }
    state.counters["peak_MB_above_idle"] = above;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("server_view_pagedown/100000", scroll, 100000)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("psql_fetch_count/100000", psqlAnchor, 100000)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("server_read_1M_memory", readAllMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    const int code = zorbel_bench::runWithRatios(argc, argv, {{"server_view_pagedown/100000", "psql_fetch_count/100000", 2.0}});
    host::data::server::closeAll();
    return code;
}
