// Reading a whole file into memory, for the files the host parses as one
// text: forms, reports, designs, saved queries, scripts and libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace host {

// The text of a file, or why there is none. Each caller words the fault
// for its kind of file ("there is no script ...", "the file ... does not
// exist"), so the fault is given, not a reason.
struct FileText {
    enum class Fault {
        None,
        Missing,     // no regular file (or link to one) at the path
        TooLarge,    // larger than the caller takes; left unread
        Unreadable,  // there, but it could not be opened or read to its end
    };
    Fault fault = Fault::None;
    std::string text;

    explicit operator bool() const { return fault == Fault::None; }
};

FileText readWholeFile(const std::filesystem::path& file,
                       std::uintmax_t maxSize = std::numeric_limits<std::uintmax_t>::max());

}  // namespace host
