// What the fuzz targets share: a throw-away workspace made once per process
// (removed at exit) with a small sample table, and the split of an input
// into its text and the bytes after its first NUL.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "host/data/cursor.h"
#include "host/data/table.h"

namespace fuzzing {

namespace fs = std::filesystem;

// The workspace: folders form/, db/, sub/deep/ and the table db/people.db
// (Name A20 key, City A20, Age S) with three records.
inline const fs::path& workspace() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "zorbel-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        fs::path d = tmpl;
        for (const char* sub : {"form", "db", "sub/deep"}) fs::create_directories(d / sub);
        std::ofstream(d / "form" / "Orders.FSL") << "{}";
        std::ofstream(d / "sub" / "deep" / "x.txt") << "x";
        using host::data::FieldType;
        auto t = host::data::Table::create(
            d / "db" / "people.db",
            {{"Name", *FieldType::parse("A20")}, {"City", *FieldType::parse("A20")}, {"Age", *FieldType::parse("S")}});
        if (!t || !t->index({"Name"})) std::abort();
        auto c = host::data::Cursor::open(d / "db" / "people.db");
        if (!c) std::abort();
        (void)c->insertRecord({host::Value("Ada"), host::Value("London"), host::Value(host::SmallInt(36))});
        (void)c->insertRecord({host::Value("Bo"), host::Value("Oslo"), host::Value()});
        (void)c->insertRecord({host::Value("cy"), host::Value(), host::Value(host::SmallInt(7))});
        static const std::string keep = d.string();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(keep, ec);
        });
        return d;
    }();
    return dir;
}

inline void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Puts db/people.db back as it was made, whatever the last input did to it
// (the first copy is kept in memory, out of every input's reach).
inline void resetPeople() {
    static const std::string pristine = [] {
        std::ifstream in(workspace() / "db" / "people.db", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    std::error_code ec;
    for (const char* side : {"-journal", "-wal", "-shm"}) fs::remove(workspace() / "db" / ("people.db" + std::string(side)), ec);
    writeFile(workspace() / "db" / "people.db", pristine);
}

// The input before its first NUL, and what follows it (empty without one).
struct Parts {
    std::string_view text;
    std::string_view rest;
};
inline Parts split(const std::uint8_t* data, std::size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    auto nul = all.find('\0');
    if (nul == std::string_view::npos) return {all, {}};
    return {all.substr(0, nul), all.substr(nul + 1)};
}

}  // namespace fuzzing
