// A table made for a test: these fields and key, holding these records in
// this order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/data/cursor.h"
#include "host/data/table.h"
#include "tests/support/result_check.h"

inline std::filesystem::path makeTable(const std::filesystem::path& file,
                                       const std::vector<host::data::FieldDef>& fields,
                                       const std::vector<std::string>& key,
                                       const std::vector<host::data::Record>& records = {}) {
    auto t = host::data::Table::create(file, fields);
    EXPECT_TRUE(ok(t));
    if (t && !key.empty()) {
        EXPECT_TRUE(ok(t->index(key)));
    }
    auto c = host::data::Cursor::open(file);
    EXPECT_TRUE(ok(c));
    for (const auto& r : records) {
        if (!c) break;
        c->end();  // an unkeyed table keeps them in this order
        EXPECT_TRUE(c->insertRecord(r));
    }
    return file;
}
