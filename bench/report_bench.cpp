// Reports on 100,000 orders: laying the report out (one group level, sums,
// every page's values formatted) against the host's batch read of the same
// records (Cursor::records); exporting 2,000 pages to PDF against a plain
// QPdfWriter loop that draws the same texts at the same places; and the
// memory a preview of the report holds above the idle program, measured as
// peak RSS in a child process.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "bench/fixture.h"
#include "bench/form_fixture.h"
#include "bench/ratios.h"
#include "bench/report/plain_pdf.h"
#include "host/data/cursor.h"
#include "host/data/table.h"
#include "host/qt/report_export.h"
#include "host/query/answer_file.h"
#include "host/report/report_file.h"
#include "host/ui/documents/report_document.h"
#include "host/ui/runtime.h"

namespace {

using namespace host;
namespace fs = std::filesystem;

constexpr int kOrders = 100000;

// One group level on the customer (a name looked up in a linked table), a
// sum per group and in the report footer, "Page N of M". A detail of 280
// twips puts 49 orders on an A4 page: over 2,000 pages in all.
const char* const kReport = R"({"kind": "report", "title": "Orders by customer",
  "dataModel": [{"table": ":bench:orders"}, {"table": ":bench:customers", "link": {"field": "Customer", "key": "Id"}}],
  "groups": [{"field": "Customer",
    "header": {"h": 300, "objects": [{"name": "N", "kind": "field", "field": "Name", "table": "customers", "w": 4000, "h": 300}]},
    "footer": {"h": 300, "objects": [{"name": "S", "kind": "aggregate", "function": "Sum", "over": "group", "field": "Amount", "decimals": 2, "x": 7000, "w": 2000, "h": 300, "align": "right"}]}}],
  "bands": {
    "pageHeader": {"h": 400, "objects": [{"name": "T", "kind": "computed", "text": "{Title} {Date}", "w": 6000, "h": 400}]},
    "detail": {"h": 280, "objects": [
      {"name": "O", "kind": "field", "field": "Order", "w": 1400, "h": 280},
      {"name": "D", "kind": "field", "field": "Date", "x": 1500, "w": 1600, "h": 280},
      {"name": "A", "kind": "field", "field": "Amount", "decimals": 2, "x": 7000, "w": 2000, "h": 280, "align": "right"}]},
    "pageFooter": {"h": 300, "objects": [{"name": "P", "kind": "computed", "text": "Page {PageNumber} of {PageCount}", "x": 3000, "w": 3000, "h": 300}]},
    "reportFooter": {"h": 300, "objects": [{"name": "G", "kind": "aggregate", "function": "Sum", "over": "report", "field": "Amount", "decimals": 2, "x": 7000, "w": 2000, "h": 300}]}}})";

data::FieldDef field(const std::string& n, const std::string& t) { return {n, *data::FieldType::parse(t)}; }

struct Fixture {
    fs::path orders, customers;
    std::unique_ptr<report::Report> report;

    static Fixture& get() {
        static Fixture f;
        return f;
    }

private:
    Fixture() {
        auto& w = zorbel_bench::Workspace::get();
        orders = w.root() / "orders.db";
        customers = w.root() / "customers.db";
        data::Structure s;
        s.fields = {field("Order", "I"), field("Customer", "S"), field("Date", "D"), field("Amount", "N")};
        std::vector<data::Record> rows;
        unsigned seed = 7;
        for (int i = 0; i < kOrders; ++i) {
            seed = seed * 1103515245u + 12345u;
            rows.push_back({Value(LongInt(i + 1)), Value(SmallInt(1 + (seed >> 8) % 500)),
                            Value(Date{2024, 1 + static_cast<int>(seed >> 4) % 12, 1 + static_cast<int>(seed >> 12) % 28}),
                            Value(static_cast<double>((seed >> 16) % 100000) / 100.0)});
        }
        (void)query::writeAnswerTable(orders, s, rows);
        (void)data::Table::open(orders)->index({"Order"});
        data::Structure c;
        c.fields = {field("Id", "S"), field("Name", "A30")};
        std::vector<data::Record> people;
        for (int i = 1; i <= 500; ++i) people.push_back({Value(SmallInt(i)), Value("Customer number " + std::to_string(i))});
        (void)query::writeAnswerTable(customers, c, people);
        report = std::make_unique<report::Report>(*report::parseReport(kReport));
    }
};

report::TableResolver resolver() {
    return [](const std::string& name) -> std::optional<fs::path> {
        return zorbel_bench::Workspace::get().root() / (name.substr(name.rfind(':') + 1) + ".db");
    };
}

void BM_CursorRecords(benchmark::State& st) {
    Fixture& f = Fixture::get();
    for (auto _ : st) {
        auto c = data::Cursor::open(f.orders);
        auto rows = c->records(1, c->nRecords());
        benchmark::DoNotOptimize(rows->data());
    }
}

void BM_ReportLayout(benchmark::State& st) {
    Fixture& f = Fixture::get();
    Formats formats;
    long pages = 0;
    for (auto _ : st) {
        auto d = report::ReportData::open(*f.report, resolver());
        auto l = report::ReportLayout::make(*f.report, *d);
        pages = l->pageCount();
        std::size_t texts = 0;
        for (long p = 1; p <= pages; ++p) texts += l->page(p, formats, {{2026, 12, 24}, {9, 0, 0}}).items.size();
        benchmark::DoNotOptimize(texts);
    }
    st.counters["pages"] = static_cast<double>(pages);
}

// ---------------------------------------------------------------- PDF

struct Opened {
    std::unique_ptr<ui::Runtime> rt;
    QuietDesktop desktop;
    std::unique_ptr<ui::Form> form;
    ui::ReportDocument* doc = nullptr;
};

std::unique_ptr<Opened> openPreview() {
    Fixture::get();  // the tables, also when the benchmarks before are filtered out
    auto& w = zorbel_bench::Workspace::get();
    std::ofstream(w.root() / "orders.rsl") << kReport;
    auto o = std::make_unique<Opened>();
    o->rt = std::make_unique<ui::Runtime>(w.aliases());
    o->rt->setDesktop(&o->desktop);
    auto f = ui::ReportDocument::open(*o->rt, ":bench:orders.rsl", ui::FormMode::Run);
    if (!f) return nullptr;
    o->form = std::move(*f);
    o->doc = ui::reportOf(*o->form);
    return o;
}

constexpr long kPdfPages = 2000;

void BM_ExportPdf(benchmark::State& st) {
    zorbel_bench::startOffscreenGui();
    auto o = openPreview();
    if (!o || o->doc->pageCount() < kPdfPages) return st.SkipWithError("the report has too few pages");
    fs::path out = zorbel_bench::Workspace::get().root() / "export.pdf";
    for (auto _ : st) {
        auto done = host::qt::exportReportPdf(*o->doc, out.string(), [](long n, long) { return n < kPdfPages; });
        benchmark::DoNotOptimize(done.ok());
    }
}

// The same texts at the same places, drawn by a plain loop over pages made
// before the clock starts.
void BM_PlainPdfLoop(benchmark::State& st) {
    zorbel_bench::startOffscreenGui();
    auto o = openPreview();
    if (!o) return st.SkipWithError("no report");
    std::vector<std::vector<zorbel_bench::PlainPdf::Text>> pages;
    for (long p = 1; p <= kPdfPages; ++p) {
        std::vector<zorbel_bench::PlainPdf::Text> t;
        for (auto& i : o->doc->makePage(p).items)
            if (i.kind == report::PageItem::Kind::Text) t.push_back({i.rect, i.text});
        pages.push_back(std::move(t));
    }
    const zorbel_bench::PlainPdf plain(pages);
    fs::path out = zorbel_bench::Workspace::get().root() / "plain.pdf";
    for (auto _ : st) plain.write(out.string());
}

// ---------------------------------------------------------------- memory

long rssKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// In a child: the idle program's RSS (the GUI application and the runtime
// up), then the preview open on its first page; gives the peak above idle in MB.
void BM_PreviewMemory(benchmark::State& st) {
    Fixture::get();
    double mb = 0;
    for (auto _ : st) {
        int fds[2];
        if (pipe(fds) != 0) return st.SkipWithError("no pipe");
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            zorbel_bench::startOffscreenGui();
            auto& w = zorbel_bench::Workspace::get();
            ui::Runtime idle(w.aliases());
            long before = rssKb("VmRSS:");
            auto o = openPreview();
            bool painted = o && zorbel_bench::paintPageOnce(o->doc->page(), o->doc->report().paper);
            long peak = rssKb("VmHWM:");
            double above = (peak - before) / 1024.0;
            if (write(fds[1], &above, sizeof above) != sizeof above) _exit(1);
            _exit(painted ? 0 : 1);
        }
        close(fds[1]);
        if (read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
    }
    st.counters["MB_above_idle"] = mb;
    if (mb < 0 || mb > 30) st.SkipWithError("the preview holds more than 30 MB above the idle program");
}

BENCHMARK(BM_CursorRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPdfLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PreviewMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return zorbel_bench::runWithRatios(argc, argv,
                                       {{"BM_ReportLayout", "BM_CursorRecords", 3.0},
                                        {"BM_ExportPdf", "BM_PlainPdfLoop", 1.3}});
}
