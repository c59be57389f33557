// A workspace zorbel cannot write (a read-only medium, another user's
// folder): one box at start names what cannot be written, and the failed
// writes of the launcher's own tables that follow add no boxes of their own.
// As root every file is writable, so the run is made as the user nobody.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ReadOnlyWorkspace, SaysSoOnceAndAddsNoBoxForEachFailedWrite) {
    std::string asOther;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is missing";
        asOther = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    TempDir tmp{"ro"};
    const fs::path& dir = tmp.path;
    fs::path ws = dir / "ws";
    run(std::string(ZORBEL_EXE) + " --workspace " + ws.string() + " --script /dev/null 2>&1");
    ASSERT_TRUE(fs::exists(ws / "util" / "zorl" / "fhistory.db"));
    std::ofstream(dir / "in.zs") << "click InputButton\ntype \"abc\\n\"\nclick ExitButton\n";
    run("chmod -R a+rX " + dir.string() + " && chmod -R a-w " + ws.string());

    std::string out = run(asOther + ZORBEL_EXE + " --workspace " + ws.string() + " --script " +
                          (dir / "in.zs").string() + " 2>/dev/null");
    run("chmod -R u+w " + dir.string());  // so that the folder can be removed

    EXPECT_EQ(1u, count(out, "msginfo \"Zorbel\" \"This workspace cannot be written:\\n" +
                                 (ws / "util" / "zorl").string() + "\\n"))
        << out;
    EXPECT_EQ(0u, count(out, "could not be posted\"")) << out;
    EXPECT_LE(1u, count(out, "notice \"post :UTIL:ZORL\\\\FHISTORY.DB: ")) << out;
    // What the launcher itself says stays as it is.
    EXPECT_EQ(1u, count(out, "msginfo \"Zorbel\" \"Could not open the file abc\"")) << out;
}

}  // namespace
