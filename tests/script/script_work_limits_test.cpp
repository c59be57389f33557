// A script's host calls that may run long (a table searched or packed, a
// report read and laid out, a folder listed) work within the script's
// remaining time and memory and stop at its Stop: they end inside the call,
// the script ends with the limit's reason, and a pack that is stopped leaves
// the table as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "host/data/table_access.h"
#include "host/query/answer_file.h"
#include "host/ui/runtime.h"
#include "tests/support/file_bytes.h"
#include "tests/support/quiet_desktop.h"
#include "tests/support/temp_dir.h"

using namespace host;
using namespace host::ui;
namespace fs = std::filesystem;

namespace {

// Keeps what the script prints. On the line "wait" it holds the script for
// longer than its time limit, on the clock; after the line "go" it has the
// user choose Stop at the `stopAt`-th time it is asked.
class WatchingDesktop : public QuietDesktop {
public:
    std::vector<std::string> printed;
    int stopAt = 0;

    void printLine(const std::string& line) override {
        printed.push_back(line);
        if (line == "wait") std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        if (line == "go") asked_ = 0;
    }
    bool scriptBusy(const std::string&, double) override { return stopAt > 0 && asked_ >= 0 && ++asked_ >= stopAt; }
    void newPlay() { asked_ = -1; }

private:
    int asked_ = -1;
};

// A dBASE III file with one C(20) field NAME holding `count` records
// ("name 000000000000000", "name 000000000000001", ...); every second one
// is deleted when `deleteHalf`.
void writeDbf(const fs::path& file, std::uint32_t count, bool deleteHalf = false) {
    const std::uint16_t width = 20, recordSize = width + 1, headerSize = 32 + 32 + 1;
    std::string bytes(32, '\0');
    bytes[0] = 0x03;
    bytes[1] = 126, bytes[2] = 12, bytes[3] = 31;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(count >> (8 * i));
    bytes[8] = static_cast<char>(headerSize), bytes[9] = static_cast<char>(headerSize >> 8);
    bytes[10] = static_cast<char>(recordSize), bytes[11] = static_cast<char>(recordSize >> 8);
    std::string field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = static_cast<char>(width);
    bytes += field;
    bytes += '\x0D';
    bytes.reserve(bytes.size() + std::size_t(count) * recordSize + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string digits = std::to_string(i);
        std::string name = "name " + std::string(width - 5 - digits.size(), '0') + digits;
        bytes += deleteHalf && i % 2 ? '*' : ' ';
        bytes += name + std::string(width - name.size(), ' ');
    }
    bytes += '\x1A';
    std::ofstream(file, std::ios::binary) << bytes;
}

class ScriptWorkLimitsTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kRecords = 300000;
    TempDir dir_{"work-limits"};
    fs::path util_ = dir_.path / "util";
    WatchingDesktop desktop_;
    std::unique_ptr<Runtime> rt_;

    void SetUp() override {
        fs::create_directories(util_ / "many");
        data::Aliases a;
        a.setBase(dir_.path);
        ASSERT_TRUE(a.addAlias("util", "Standard", "util"));
        rt_ = std::make_unique<Runtime>(std::move(a));
        rt_->setDesktop(&desktop_);
        rt_->setFailureSink([](const std::string&) {});
        writeDbf(util_ / "big.dbf", kRecords, true);
        data::Structure s;
        s.fields = {{"NAME", {'A', 20}}};
        std::vector<data::Record> records;
        for (std::uint32_t i = 0; i < kRecords; ++i) records.push_back({Value("name " + std::to_string(i))});
        ASSERT_TRUE(query::writeAnswerTable(util_ / "big.db", s, records));
        for (int i = 0; i < 50; ++i) std::ofstream(util_ / "many" / ("f" + std::to_string(i) + ".txt")) << "x";
        write(util_ / "names.rsl",
              R"({"kind": "report", "title": "Names", "dataModel": [{"table": ":util:big.dbf"}], "sort": [{"field": "NAME"}],
                  "bands": {"detail": {"h": 300, "objects": [{"name": "F", "kind": "field", "field": "NAME", "w": 2000, "h": 300}]}}})");
    }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    Result<Value> play(const std::string& source) {
        write(util_ / "t.ssl", source);
        desktop_.newPlay();
        return rt_->playScript(":util:t");
    }
};

// The calls, each on line 3 of its script, after the line "go" or "wait".
struct LongCall {
    const char* what;
    const char* call;
};
const LongCall kLongCalls[] = {
    {"a search by value in a dBASE file", "c = host.tcursor(':util:big.dbf') c:locate('NAME', 'nobody')"},
    {"a search by pattern in a dBASE file", "c = host.tcursor(':util:big.dbf') c:locatePattern('NAME', 'nobody..')"},
    {"a search by pattern in a host table", "c = host.tcursor(':util:big.db') c:locatePattern('NAME', 'nobody..')"},
    {"a report read and laid out", "host.openReport(':util:names')"},
    {"a folder listed", "host.listFiles(':util:many\\\\*.txt')"},
};

TEST_F(ScriptWorkLimitsTest, ALongHostCallEndsAtTheTimeLimitInsideTheCall) {
    rt_->settings["script-timeout"] = "1";
    for (const LongCall& c : kLongCalls) {
        desktop_.printed.clear();
        auto r = play(std::string("print('wait')\npcall(function()\n") + c.call + " end)\nprint('after')\n");
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r ? "" : r.reason(), "t.ssl:3: stopped after running 1 seconds (--script-timeout)") << c.what;
        EXPECT_EQ(std::vector<std::string>{"wait"}, desktop_.printed) << c.what;
    }
}

TEST_F(ScriptWorkLimitsTest, ALongHostCallEndsAtStopInsideTheCall) {
    desktop_.stopAt = 1;
    for (const LongCall& c : kLongCalls) {
        desktop_.printed.clear();
        auto r = play(std::string("print('go')\npcall(function()\n") + c.call + " end)\nprint('after')\n");
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r ? "" : r.reason(), "t.ssl:3: stopped by the user") << c.what;
        EXPECT_EQ(std::vector<std::string>{"go"}, desktop_.printed) << c.what;
    }
}

// A report that holds more than the script may take ends the script out of
// memory; the next script plays as usual.
TEST_F(ScriptWorkLimitsTest, AReportPastTheScriptsMemoryEndsItOutOfMemory) {
    rt_->settings["script-memory"] = "4";
    auto r = play("pcall(host.openReport, ':util:names')\nprint('after')\n");
    ASSERT_FALSE(r);
    EXPECT_EQ("t.ssl: not enough memory (a script may take 4 MB, --script-memory)", r.reason());
    EXPECT_TRUE(desktop_.printed.empty());
    EXPECT_TRUE(play("return 'goes on'\n"));
}

// A pack stopped before its first change, or in the middle of moving the
// records (played back from its rollback file), and one past the script's
// memory, leave the dBASE file byte for byte as it was; a host table has
// nothing to pack and keeps its records.
TEST_F(ScriptWorkLimitsTest, AStoppedPackLeavesTheTableWhole) {
    const std::string before = readBytes(util_ / "big.dbf");
    struct Case {
        const char* what;
        int stopAt;
        const char* memory;
        const char* reason;
    };
    const Case cases[] = {
        {"stopped before it begins", 1, "256", "t.ssl:2: stopped by the user"},
        {"stopped after a part of it is written", 4, "256", "t.ssl:2: stopped by the user"},
        {"past the script's memory", 0, "4", "t.ssl: not enough memory (a script may take 4 MB, --script-memory)"},
    };
    for (const Case& c : cases) {
        desktop_.stopAt = c.stopAt;
        rt_->settings["script-memory"] = c.memory;
        auto r = play(std::string(c.stopAt ? "print('go')\n" : "\n") + "print(host.packTable(':util:big.dbf'))\n");
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r ? "" : r.reason(), c.reason) << c.what;
        EXPECT_TRUE(readBytes(util_ / "big.dbf") == before) << c.what;
        EXPECT_FALSE(fs::exists(util_ / ".big.dbf~zorbel-rollback")) << c.what;
    }
    desktop_.stopAt = 0;
    EXPECT_TRUE(play("assert(host.packTable(':util:big.db'))\n"));
    auto t = data::openTable(util_ / "big.db");
    ASSERT_TRUE(t);
    EXPECT_EQ(static_cast<long>(kRecords), (*t)->nRecords());
    rt_->settings["script-memory"] = "256";
    auto done = play("assert(host.packTable(':util:big.dbf'))\n");
    EXPECT_TRUE(done) << done.reason();
    auto packed = data::openTable(util_ / "big.dbf");
    ASSERT_TRUE(packed);
    EXPECT_EQ(static_cast<long>(kRecords / 2), (*packed)->nRecords());
}

}  // namespace
