// A table made for a test: these fields and key, holding these records in
// this order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/data/cursor.h"
#include "host/data/table.h"

inline std::filesystem::path makeTable(const std::filesystem::path& file,
                                       const std::vector<host::data::FieldDef>& fields,
                                       const std::vector<std::string>& key,
                                       const std::vector<host::data::Record>& records = {}) {
    std::string why;
    auto t = host::data::Table::create(file, fields, &why);
    EXPECT_TRUE(t) << why;
    if (t && !key.empty()) EXPECT_TRUE(t->index(key, &why)) << why;
    auto c = host::data::Cursor::open(file, &why);
    EXPECT_TRUE(c) << why;
    for (const auto& r : records) {
        if (!c) break;
        c->end();  // an unkeyed table keeps them in this order
        EXPECT_TRUE(c->insertRecord(r));
    }
    return file;
}
