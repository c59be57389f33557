// The texts of the demo's saved queries (a join, a sum per customer, a range),
// kept here so the demo workspace is made from the executable alone.
#include "app/demo_queries.h"

#include <fstream>

namespace app {

namespace {

// The example element _c stands under Customer and Id, which joins the two tables.
const char* const kPaid =
    ":db:orders    | Order | Customer | Amount | Paid\n"
    "              | check | _c       | check  | True\n"
    ":db:customers | Id    | Name\n"
    "              | _c    | check\n";

// The checked Id and Name form the groups for the sum.
const char* const kTotals =
    ":db:orders    | Customer | Amount\n"
    "              | _c       | calc sum\n"
    ":db:customers | Id       | Name\n"
    "              | _c, check | check\n";

// The comma joins both conditions: 50 and 500 themselves match.
const char* const kUnpaid =
    ":db:orders | Order | Customer | Amount              | Paid\n"
    "           | check | check    | check >= 50, <= 500 | False\n";

}  // namespace

host::Result<> addDemoQueries(const std::filesystem::path& dir) {
    for (auto [name, text] : {std::pair{"paid.qbe", kPaid}, {"totals.qbe", kTotals}, {"unpaid.qbe", kUnpaid}}) {
        std::ofstream out(dir / "util" / name, std::ios::binary);
        out << text;
        if (!out) return host::fail("cannot write " + (dir / "util" / name).string());
    }
    return {};
}

}  // namespace app
