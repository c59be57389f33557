// The demo's saved queries: the paid orders with their customer's name (a
// join), the sum of amounts per customer, and the unpaid orders within an
// amount range.
#pragma once

#include <filesystem>
#include <string>

#include "host/core/result.h"

namespace app {

host::Result<> addDemoQueries(const std::filesystem::path& dir);

}  // namespace app
