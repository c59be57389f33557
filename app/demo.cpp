// The demo's sample files: customers and orders tables, a dBASE price list,
// forms, scripts and a library, written into a new workspace so that --demo shows
// every kind of file the launcher opens.
#include <fstream>

#include "app/chooser_entries.h"
#include "app/demo_queries.h"
#include "app/demo_report.h"
#include "app/workspace.h"
#include "host/data/cursor.h"
#include "host/data/dbase/dbf_file.h"
#include "host/data/table.h"
#include "host/query/answer_file.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Fills a new workspace with tables, forms, a report, scripts, queries and a library that refer to
// one another by alias and name. addDemoSamples drives the helpers: rows go through makeTable or
// makePriceList, texts through writeFile, and the first failure ends the run and is handed up,
// leaving what was written before it. The pieces share names rather than state, so renaming a
// table or field means changing the forms, scripts, queries and report too. writeFile checks its
// stream once, after writing, which also catches a file that did not open; it makes no folders.
host::Result<> writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) return host::fail("cannot write " + p.string());
    return {};
}

// Builds a table in two steps: the rows are written without a key, then the finished table is
// opened and indexed on the key fields. A failure in the second step leaves the rows on disk
// without their key.
host::Result<> makeTable(const fs::path& p, const std::vector<host::data::FieldDef>& fields,
                         const std::vector<std::string>& key, const std::vector<host::data::Record>& rows) {
    // All records in one write (the demo's orders are hundreds), then the key.
    host::data::Structure s;
    // Only the fields go into the structure; the key is left to index() below.
    s.fields = fields;
    HOST_TRY(host::query::writeAnswerTable(p, s, rows));
    auto t = host::data::Table::open(p);
    HOST_TRY(t);
    // Without key fields the table is complete as written, so an empty key is a success.
    if (key.empty()) return {};
    return t->index(key);
}

// A price list as many programs still export it: a dBASE III file in cp1252
// (named by its header's language driver byte), without memos.
host::Result<> makePriceList(const fs::path& p) {
    using host::Date;
    using host::Value;
    namespace dbase = host::data::dbase;
    // Each column gives name, type, width and decimals. Widths count bytes of the code page: the
    // longest article, the wine, takes 19 of its 24 bytes in cp1252, though its UTF-8 text here is
    // 25 bytes long.
    auto f = dbase::DbfFile::create(p,
                                    {{"ARTIKEL", 'C', 24, 0},
                                     {"PREIS", 'N', 8, 2},
                                     {"EINHEIT", 'C', 8, 0},
                                     {"GUELTIG", 'D', 8, 0},
                                     {"VORRAT", 'L', 1, 0}},
                                    dbase::CodePage::Cp1252);
    HOST_TRY(f);
    // The texts are UTF-8 written as hex escapes, and the values stand in the order of the
    // columns. One literal is split before "ck" because a hex escape takes in every hex digit that
    // follows, and c is one.
    const host::data::Record rows[] = {
        {Value("\xC3\x84pfel (Boskoop)"), Value(2.49), Value("kg"), Value(Date{2025, 3, 1}), Value(true)},
        {Value("Br\xC3\xB6tchen"), Value(0.45), Value("St\xC3\xBC" "ck"), Value(Date{2025, 3, 1}), Value(true)},
        {Value("K\xC3\xA4se (Emmentaler)"), Value(18.9), Value("kg"), Value(Date{2025, 2, 15}), Value(false)},
        {Value("M\xC3\xBCsli"), Value(3.79), Value("Packung"), Value(Date{2025, 1, 10}), Value(true)},
        {Value("Wei\xC3\x9Fwein \xE2\x80\x9ESp\xC3\xA4tlese\xE2\x80\x9C"), Value(7.5), Value("Flasche"),
         Value(Date{2024, 11, 30}), Value(true)},
    };
    for (const auto& r : rows) HOST_TRY(f->append(r));
    return {};
}

// The parsed type is used without a check, so callers must pass a type text that parses, as the
// literals below do.
host::data::FieldDef field(const std::string& name, const std::string& type) {
    return {name, *host::data::FieldType::parse(type)};
}

// Three hundred orders of the four customers over the year 2024, the same in
// every demo: numbers 1001 on, amounts in cents from a fixed sequence.
std::vector<host::data::Record> demoOrders() {
    using host::Value;
    // The random draws run in a fixed order for each order: customer, amount, paid. Adding,
    // dropping or swapping a draw changes all the values after it.
    std::vector<host::data::Record> rows;
    unsigned seed = 20240101;
    // Unsigned arithmetic wraps around, which the sequence relies on. The lowest 8 bits are
    // dropped because they repeat soonest, leaving 0 to 65535. The first two draws are 6005 and
    // 47100, so order 1001 gets customer 1 + 6005 % 4 = 2 and the amount (500 + 47100) / 100 =
    // 476.00.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < 300; ++i) {
        int customer = 1 + static_cast<int>(next() % 4);
        // Multiplying before dividing keeps the steps even in whole numbers. The day counts from 0
        // and ends at 299 * 365 / 300 = 363, which is 29 December, so the month loop below stays
        // inside its table.
        int day = i * 365 / 300;  // spread over the year, in order
        // February has 29 days because 2024 is a leap year.
        static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // Whole months are taken off until the rest fits in one. For i = 100 the day is 121; less
        // 31, 29, 31 and 30 it is 0 in month 4, hence 1 May once both are counted from 1. The
        // comparison needs >=, or that day would become 31 April.
        int month = 0;
        while (day >= kMonthDays[month]) day -= kMonthDays[month++];
        // Amounts run from 5.00 to 604.99, so some fall outside the 50 to 500 that the unpaid
        // query asks for.
        double amount = static_cast<double>(500 + next() % 60000) / 100.0;
        rows.push_back({Value(static_cast<host::LongInt>(1001 + i)), Value(static_cast<host::SmallInt>(customer)),
                        Value(host::Date{2024, month + 1, day + 1}), Value(amount), Value(next() % 3 != 0)});
    }
    return rows;
}

}  // namespace

// The workspace's db, form, util and lib folders must be there already, since the text files are
// opened without making their folders; only lib/misc is made here.
host::Result<> addDemoSamples(const fs::path& dir) {
    using host::Value;
    // The chooser's entries, as every workspace zorbel makes gets them.
    HOST_TRY(writeStarterEntries(dir));
    // The Ids 1 to 4 are the customer numbers demoOrders draws. An order with any other number
    // would find no name in the joins and the report.
    HOST_TRY(makeTable(dir / "db" / "customers.db",
                   {field("Id", "S"), field("Name", "A30"), field("City", "A20"), field("Since", "D")}, {"Id"},
                   {{Value(host::SmallInt(1)), Value("Ada Lovelace"), Value("London"), Value(host::Date{1843, 7, 1})},
                    {Value(host::SmallInt(2)), Value("Blaise Pascal"), Value("Paris"), Value(host::Date{1642, 5, 1})},
                    {Value(host::SmallInt(3)), Value("Grace Hopper"), Value("Arlington"), Value(host::Date{1952, 3, 1})},
                    {Value(host::SmallInt(4)), Value("Konrad Zuse"), Value("Berlin"), Value(host::Date{1941, 5, 12})}}));
    // The fields must stand in the order in which demoOrders fills its records. Order can be the
    // key because the numbers 1001 to 1300 occur once each.
    HOST_TRY(makeTable(dir / "db" / "orders.db",
                   {field("Order", "I"), field("Customer", "S"), field("Date", "D"), field("Amount", "N"),
                    field("Paid", "L")},
                   {"Order"}, demoOrders()));
    HOST_TRY(makePriceList(dir / "db" / "preise.dbf"));
    // The field names and types repeat those of customers.db above, without Since. Labels are 240
    // high and fields 300, so each field starts 30 higher to share its label's middle; the rows
    // are 450 apart.
    const std::string customersForm = R"({
  "kind": "form",
  "name": "Customers",
  "title": "Customers",
  "dataModel": [{"table": ":db:customers.db", "fields": [{"name": "Id", "type": "S"}, {"name": "Name", "type": "A30"}, {"name": "City", "type": "A20"}]}],
  "page": {"name": "Page", "w": 5400, "h": 1900, "fill": [192, 192, 192], "objects": [
    {"name": "IdLabel", "kind": "text", "x": 150, "y": 150, "w": 1200, "h": 240, "text": "Number:", "font": {"size": 9, "bold": true}},
    {"name": "Id", "kind": "field", "x": 1500, "y": 120, "w": 900, "h": 300, "field": "Id", "table": ":db:customers.db", "font": {"size": 9}, "fill": [255, 255, 255], "frame": {"style": 10, "color": [0, 0, 0], "thickness": 15}},
    {"name": "NameLabel", "kind": "text", "x": 150, "y": 600, "w": 1200, "h": 240, "text": "Name:", "font": {"size": 9, "bold": true}},
    {"name": "Name", "kind": "field", "x": 1500, "y": 570, "w": 3600, "h": 300, "field": "Name", "table": ":db:customers.db", "font": {"size": 9}, "fill": [255, 255, 255], "frame": {"style": 10, "color": [0, 0, 0], "thickness": 15}},
    {"name": "CityLabel", "kind": "text", "x": 150, "y": 1050, "w": 1200, "h": 240, "text": "City:", "font": {"size": 9, "bold": true}},
    {"name": "City", "kind": "field", "x": 1500, "y": 1020, "w": 2400, "h": 300, "field": "City", "table": ":db:customers.db", "font": {"size": 9}, "fill": [255, 255, 255], "frame": {"style": 10, "color": [0, 0, 0], "thickness": 15}},
    {"name": "Hint", "kind": "text", "x": 150, "y": 1500, "w": 5100, "h": 240, "text": "PageUp/PageDown browse, F9 edits.", "font": {"size": 8}}
  ]}
})";
    HOST_TRY(writeFile(dir / "form" / "customers.fsl", customersForm));
    // Four columns of 1080 make up the 4320 width of both header and record. Each caption starts
    // 60 inside its column, as 1140 does for the one at 1080, so a changed column width has to be
    // carried into both parts.
    const std::string ordersForm = R"({
  "kind": "form",
  "name": "Orders",
  "title": "Orders",
  "dataModel": [{"table": ":db:orders.db"}],
  "page": {"name": "Page", "w": 4800, "h": 2200, "fill": [192, 192, 192], "objects": [
    {"name": "Grid", "kind": "tableframe", "x": 120, "y": 120, "w": 4500, "h": 1900, "table": ":db:orders.db", "fill": [255, 255, 255], "frame": {"style": 11, "color": [0, 0, 0], "thickness": 15}, "objects": [
      {"name": "Head", "kind": "header", "x": 0, "y": 0, "w": 4320, "h": 300, "objects": [
        {"name": "H1", "kind": "text", "x": 60, "y": 30, "w": 1000, "h": 240, "text": "Order", "font": {"size": 8, "bold": true}},
        {"name": "H2", "kind": "text", "x": 1140, "y": 30, "w": 1000, "h": 240, "text": "Customer", "font": {"size": 8, "bold": true}},
        {"name": "H3", "kind": "text", "x": 2220, "y": 30, "w": 1000, "h": 240, "text": "Amount", "font": {"size": 8, "bold": true}},
        {"name": "H4", "kind": "text", "x": 3300, "y": 30, "w": 1000, "h": 240, "text": "Paid", "font": {"size": 8, "bold": true}}]},
      {"name": "Row", "kind": "record", "x": 0, "y": 300, "w": 4320, "h": 265, "objects": [
        {"name": "Order", "kind": "field", "x": 0, "y": 0, "w": 1080, "h": 265, "field": "Order", "font": {"size": 8}, "frame": {"style": 11, "color": [0, 0, 0], "thickness": 15}},
        {"name": "Customer", "kind": "field", "x": 1080, "y": 0, "w": 1080, "h": 265, "field": "Customer", "font": {"size": 8}, "frame": {"style": 11, "color": [0, 0, 0], "thickness": 15}},
        {"name": "Amount", "kind": "field", "x": 2160, "y": 0, "w": 1080, "h": 265, "field": "Amount", "font": {"size": 8}, "frame": {"style": 11, "color": [0, 0, 0], "thickness": 15}},
        {"name": "Paid", "kind": "field", "x": 3240, "y": 0, "w": 1080, "h": 265, "field": "Paid", "font": {"size": 8}, "frame": {"style": 11, "color": [0, 0, 0], "thickness": 15}}]}
    ]}
  ]}
})";
    HOST_TRY(writeFile(dir / "form" / "orders.fsl", ordersForm));
    HOST_TRY(writeFile(dir / "form" / "sales.rsl", salesReport()));
    // Users' scripts in Lua: a greeting that opens the customers, the sum of
    // the unpaid orders, and a library both use.
    HOST_TRY(writeFile(dir / "util" / "hello.ssl", R"(-- Greets, asks, and opens the customers form on "ja".
local tools = host.library(":lib:tools")
host.msgInfo("Hello", tools.greeting("Zorbel"))
if host.msgQuestion("Hello", "Open the customers?") == "ja" then
  host.openForm(":form:customers", "run")
end
)"));
    // The raw text ends at the first closing parenthesis directly followed by a double quote, so a
    // script must not contain that pair. This one adds up all unpaid orders, whatever their
    // amount, so its count can exceed the unpaid query's.
    HOST_TRY(writeFile(dir / "util" / "unpaid.ssl", R"(-- Sums the orders not paid yet, through a table cursor.
local tools = host.library(":lib:tools")
local orders = assert(host.tcursor(":db:orders"))
local total, count = 0, 0
for order in orders:records() do
  if not order.fields.Paid then
    total = total + order.fields.Amount
    count = count + 1
  end
end
orders:close()
host.msgInfo("Unpaid orders", count .. " not paid yet: " .. tools.money(total))
)"));
    HOST_TRY(addDemoQueries(dir));
    // Both scripts call this table's functions by name, so greeting and money must stay in what it
    // returns. money always shows two decimals: 1234.5 becomes "1234.50 EUR".
    HOST_TRY(writeFile(dir / "lib" / "tools.lsl", R"(-- Helpers for the demo's scripts (host.library(":lib:tools")).
local tools = {}

function tools.greeting(name)
  return "Hello from " .. name .. ", " .. os.date("%d.%m.%Y") .. "!"
end

function tools.money(amount)
  return string.format("%.2f EUR", amount)
end

return tools
)"));
    // The error code is not looked at: if the folder could not be made, writing the note into it
    // fails and gives the reason.
    std::error_code ec;
    fs::create_directories(dir / "lib" / "misc", ec);
    HOST_TRY(writeFile(dir / "lib" / "misc" / "notes.txt", "Notes kept beside the documents.\n"));
    return {};
}

}  // namespace app
