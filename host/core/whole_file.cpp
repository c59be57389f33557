// Reads a whole file into a string, after checking that it is a regular file
// no larger than the caller takes, and tells a read cut short by an error
// from one that reached the file's end.
#include "host/core/whole_file.h"

#include <cstdio>
#include <memory>

namespace host {

namespace {

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FileText readWholeFile(const std::filesystem::path& file, std::uintmax_t maxSize) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {FileText::Fault::Missing, {}};
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return {FileText::Fault::Unreadable, {}};
    if (size > maxSize) return {FileText::Fault::TooLarge, {}};
    std::unique_ptr<std::FILE, CloseFile> in(std::fopen(file.c_str(), "rb"));
    if (!in) return {FileText::Fault::Unreadable, {}};
    FileText read;
    char chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, in.get());
        read.text.append(chunk, n);
        // A file that grew while it was read is still held to what the caller takes.
        if (read.text.size() > maxSize) return {FileText::Fault::TooLarge, {}};
        if (n < sizeof chunk) break;
    }
    if (std::ferror(in.get())) return {FileText::Fault::Unreadable, {}};
    return read;
}

}  // namespace host
