// The demo's report: the orders grouped by customer, each customer's name
// looked up in the customers table, a sum per customer, a grand total, a page
// header with the column captions and the date, "Page N of M" at each foot.
#pragma once

#include <string>

namespace app {

std::string salesReport();

}  // namespace app
