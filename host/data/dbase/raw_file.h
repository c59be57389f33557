// A file descriptor owned by one object, with reads and writes at an offset
// that go on until every byte is moved (or fail with the system's reason).
// The dBASE codec writes its files in place through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/core/file_descriptor.h"
#include "host/core/result.h"

namespace host::data::dbase {

class RawFile {
public:
    enum class Access { ReadOnly, ReadWrite };

    RawFile() = default;
    static Result<RawFile> open(const std::filesystem::path& file, Access access);
    // Creates (or truncates) a file for writing.
    static Result<RawFile> create(const std::filesystem::path& file);

    bool isOpen() const { return fd_.valid(); }

    Result<std::uint64_t> size() const;
    // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
    Result<std::string> read(std::uint64_t offset, std::size_t count) const;
    // Reads into `out` (resized to what was read).
    Result<> readInto(std::uint64_t offset, std::size_t count, std::string& out) const;
    // Reads into `count` bytes at `to`; gives how many were read (fewer only
    // at the end of the file).
    Result<std::size_t> readInto(std::uint64_t offset, std::size_t count, char* to) const;
    Result<> write(std::uint64_t offset, std::string_view bytes);
    Result<> truncate(std::uint64_t size);
    // Waits until what was written is on the disk.
    Result<> sync();

    // Identity of the file behind the descriptor, to tell a replaced file.
    std::uint64_t inode() const;

    // What the system says of the file behind the descriptor, compared as a
    // whole to see that it was written, cut short or unlinked (replaced)
    // since: a write moves its times, an unlink its links and change time.
    struct State {
        std::uint64_t inode = 0, size = 0, links = 0;
        std::int64_t modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
        bool operator==(const State&) const = default;
    };
    Result<State> state() const;

    // Takes a write lock on the whole file for this descriptor's open file
    // (an OFD lock: closing another descriptor of the same file in this
    // process does not drop it, and programs taking fcntl locks on the file
    // wait for it). Waits up to `timeoutMs` for another holder, then fails
    // of kind Busy. unlock() gives it up; so does closing.
    Result<> lock(int timeoutMs);
    void unlock();

private:
    FileDescriptor fd_;
};

}  // namespace host::data::dbase
