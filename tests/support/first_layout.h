// A table file in the first layout (alpha columns with the host collation,
// user_version 1), as tables made before the sort keys came are: written
// here by hand, so that tests can check such files are used as they are.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/data/connection.h"
#include "tests/support/result_check.h"

// A fconfig-like table keyed on (Category A1, Value A40) or, with
// `keyed` false, a history-like unkeyed table of Name A80.
inline std::filesystem::path makeFirstLayoutTable(const std::filesystem::path& file, bool keyed) {
    auto c = host::data::Connection::open(file, host::data::Connection::Mode::CreateIfMissing);
    const std::string schema =
        keyed ? "INSERT INTO zorbel_fields VALUES(0, 'Category', 'A1', 0), (1, 'Value', 'A40', 1);"
                "CREATE TABLE records(c0 TEXT COLLATE host, c1 TEXT COLLATE host, PRIMARY KEY(c0, c1)) WITHOUT ROWID;"
              : "INSERT INTO zorbel_fields VALUES(0, 'Name', 'A80', NULL);"
                "CREATE TABLE records(c0 TEXT COLLATE host, seq INTEGER NOT NULL);"
                "CREATE INDEX records_seq ON records(seq);";
    EXPECT_TRUE(host::ok((*c)->exec("BEGIN; CREATE TABLE zorbel_fields(pos INTEGER PRIMARY KEY, name TEXT NOT NULL,"
                                    " type TEXT NOT NULL, key_pos INTEGER);" +
                                    schema + "PRAGMA application_id = 1517253218; PRAGMA user_version = 1; COMMIT")));
    return file;
}
