/*
 * Runs readWholeFile on real files, links and a folder in a temporary directory, and checks both
 * the fault it reports and the text it returns.
 */
#include "host/core/whole_file.h"

#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(WholeFile, ReadsEveryByteOrSaysWhyNot) {
    TempDir dir{"whole-file"};
    std::string bytes(200000, 'x');  // more than one chunk of reading
    // A zero byte in front and 0xff at the end reveal a read that treats the content as a C string
    // or drops its tail.
    bytes[0] = '\0';
    bytes.back() = '\xff';
    writeBytes(dir.path / "big", bytes);
    writeBytes(dir.path / "empty", "");
    fs::create_directory(dir.path / "folder");
    fs::create_symlink(dir.path / "big", dir.path / "link");
    fs::create_symlink(dir.path / "gone", dir.path / "dangling");

    struct Case {
        const char* name;
        std::uintmax_t max;
        FileText::Fault fault;
        std::size_t size;
    };
    const std::uintmax_t any = std::numeric_limits<std::uintmax_t>::max();
    // The limit is inclusive: 200000 bytes pass with a limit of 200000, while 199999 gives
    // TooLarge and no partial text. A folder and a dangling link count as Missing, just like an
    // absent name.
    const Case cases[] = {
        {"big", any, FileText::Fault::None, bytes.size()},
        {"big", bytes.size(), FileText::Fault::None, bytes.size()},
        {"big", bytes.size() - 1, FileText::Fault::TooLarge, 0},
        {"link", any, FileText::Fault::None, bytes.size()},
        {"empty", 0, FileText::Fault::None, 0},
        {"missing", any, FileText::Fault::Missing, 0},
        {"folder", any, FileText::Fault::Missing, 0},
        {"dangling", any, FileText::Fault::Missing, 0},
    };
    for (const Case& c : cases) {
        FileText read = readWholeFile(dir.path / c.name, c.max);
        EXPECT_EQ(read.fault, c.fault) << c.name;
        EXPECT_EQ(read.text.size(), c.size) << c.name;
    }
    EXPECT_EQ(readWholeFile(dir.path / "big").text, bytes);
}

}  // namespace
}  // namespace host
