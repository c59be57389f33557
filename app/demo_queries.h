// The demo's saved queries: the paid orders with their customer's name (a
// join), the sum of amounts per customer, and the unpaid orders within an
// amount range.
#pragma once

#include <filesystem>
#include <string>

namespace app {

bool addDemoQueries(const std::filesystem::path& dir, std::string* reason);

}  // namespace app
