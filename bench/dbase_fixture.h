// .dbf files of many records for the benchmarks, written as a plain program
// writes them (the header through the codec, then the records' bytes in one
// go and the count patched in), so that a million records take a second,
// not the minutes of a locked write each: a price list (ARTIKEL C30, PREIS
// N10.2, MENGE N6, GUELTIG D8, VORRAT L1) in cp1252, every 7th record
// deleted when asked.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/data/dbase/dbf_file.h"

namespace zorbel_bench {

// The price of record i, as the file holds it (two decimals).
inline double priceOf(int i) { return 0.01 * (i % 100000); }

// Writes `rows` records to `file`; gives why it could not, or "".
inline std::string writePriceList(const std::filesystem::path& file, int rows, bool withDeleted) {
    using namespace host::data;
    auto f = dbase::DbfFile::create(file, {{"ARTIKEL", 'C', 30, 0},
                                           {"PREIS", 'N', 10, 2},
                                           {"MENGE", 'N', 6, 0},
                                           {"GUELTIG", 'D', 8, 0},
                                           {"VORRAT", 'L', 1, 0}});
    if (!f) return f.reason();
    const std::size_t headerSize = f->header().headerSize, recordSize = f->header().recordSize;
    const char* stems[] = {"K\xE4se", "Br\xF6tchen", "M\xFCsli", "Wei\xDF\x62rot", "Apfel"};  // cp1252
    std::string bytes;
    bytes.reserve(std::size_t(rows) * recordSize + 1);
    char buf[64];
    for (int i = 0; i < rows; ++i) {
        const std::size_t at = bytes.size();
        bytes.append(recordSize, ' ');
        if (withDeleted && i % 7 == 3) bytes[at] = '*';
        int n = std::snprintf(buf, sizeof buf, "%s Nr. %d", stems[i % 5], i);
        bytes.replace(at + 1, static_cast<std::size_t>(n), buf, static_cast<std::size_t>(n));
        std::snprintf(buf, sizeof buf, "%10.2f%6d%04d%02d%02d%c", priceOf(i), i % 1000, 2000 + i % 25, 1 + i % 12,
                      1 + i % 28, i % 3 == 0 ? 'T' : 'F');
        bytes.replace(at + 31, 25, buf, 25);
    }
    bytes.push_back(dbase::kFileEnd);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + file.string();
    unsigned char count[4] = {static_cast<unsigned char>(rows), static_cast<unsigned char>(rows >> 8),
                              static_cast<unsigned char>(rows >> 16), static_cast<unsigned char>(rows >> 24)};
    const bool written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(headerSize)) ==
                             static_cast<ssize_t>(bytes.size()) &&
                         ::pwrite(fd, count, 4, 4) == 4 && ::fsync(fd) == 0;
    ::close(fd);
    return written ? "" : "cannot write " + file.string();
}

}  // namespace zorbel_bench
