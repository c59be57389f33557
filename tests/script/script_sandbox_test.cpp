// The sandbox's own parts measured against what they stand for: the pattern
// functions against Lua's own, the folders a script reaches against the
// workspace's, and memory running out inside a host call against the heap.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <malloc.h>

#include <fstream>

#include "host/ui/desktop.h"
#include "host/ui/runtime.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

using namespace host;
using namespace host::ui;
namespace fs = std::filesystem;

namespace {

// Answers for a user who isn't there: both questions get fixed replies, a popup menu ends without
// a choice, and all output is dropped, so a script played in these tests never blocks on a person.
class QuietDesktop : public Desktop {
public:
    void msgInfo(const std::string&, const std::string&) override {}
    std::string msgQuestion(const std::string&, const std::string&) override { return "ja"; }
    std::string msgQuestionCancel(const std::string&, const std::string&) override { return "nein"; }
    std::optional<std::string> popupMenu(const PopupMenu&) override { return std::nullopt; }
    void windowOpened(Form&) override {}
    void windowClosed(Form&) override {}
    // Returns at once without calling the condition, so a caller can't take its return to mean
    // that the condition holds.
    void runUntil(const std::function<bool()>&) override {}
    void traceLine(const std::string&) override {}
    void operationDone(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void printLine(const std::string&) override {}
};

// A workspace `ws` with util/ and a db alias that is a link to a folder
// beside it (a shared folder), and a folder `outside` no alias names.
class ScriptSandboxTest : public ::testing::Test {
protected:
    // Declared before ws_, which is built from its path; members are initialised in this order.
    TempDir dir_{"sandbox"};
    fs::path ws_ = dir_.path / "ws";
    std::unique_ptr<Runtime> rt_;
    QuietDesktop desktop_;

    void SetUp() override {
        fs::create_directories(ws_ / "util");
        fs::create_directories(dir_.path / "shared");
        fs::create_directories(dir_.path / "outside");
        // The link is the alias's own folder, so what lies behind it counts as part of the
        // workspace.
        fs::create_directory_symlink(dir_.path / "shared", ws_ / "db");
        // This link sits inside an alias's folder and leads to a folder that no alias names. A
        // path through it looks like one under util/ but ends outside, so a check on the spelling
        // of the name alone would let it pass.
        fs::create_directory_symlink(dir_.path / "outside", ws_ / "util" / "away");
        write(dir_.path / "outside" / "secret.txt", "secret");
        write(dir_.path / "shared" / "notes.txt", "shared");
        data::Aliases a;
        a.setBase(ws_);
        ASSERT_TRUE(a.addAlias("util", "Standard", "util"));
        ASSERT_TRUE(a.addAlias("db", "Standard", "db"));
        ASSERT_TRUE(a.addAlias("work", "Standard", "util"));
        // The aliases are moved into the runtime, so each one has to be added before this line.
        rt_ = std::make_unique<Runtime>(std::move(a));
        rt_->setDesktop(&desktop_);
        // Many scripts here are meant to fail. Their reasons are read from the returned Result, so
        // the sink drops them.
        rt_->setFailureSink([](const std::string&) {});
    }
    // The stream is a temporary that closes at the end of the statement, so the text is flushed to
    // the file before a caller goes on to read it.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    // Each call overwrites the same t.ssl and plays it by its alias name. That is why the errors
    // the tests expect start with "t.ssl:" and a line of the source passed in.
    Result<Value> play(const std::string& source) {
        write(ws_ / "util" / "t.ssl", source);
        return rt_->playScript(":util:t");
    }
};

// Runs `source` in a plain Lua state with Lua's own libraries.
std::string inLuasOwn(const std::string& source) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string out;
    // lua_isstring also accepts numbers. The text is copied into `out` because Lua owns the
    // pointer and frees it in lua_close.
    if (luaL_dostring(L, source.c_str()) == LUA_OK && lua_isstring(L, -1)) out = lua_tostring(L, -1);
    else out = "failed: " + std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_close(L);
    return out;
}

// No expected results are written by hand: one harness source runs in the sandbox and in a plain
// Lua state, and the two texts must be equal. The list covers captures, positions, anchors and
// replacements as well as malformed patterns and limits; its last case asks for 33 captures, one
// more than Lua's 32.
TEST_F(ScriptSandboxTest, PatternFunctionsGiveWhatLuasOwnGive) {
    // Each case's results (or its error, without the place) on one line.
    const std::string cases = R"(
      return string.find('hello world', 'o w') end, function()
      return string.find('hello world', 'l+') end, function()
      return string.find('hello', 'l', -2) end, function()
      return string.find('hello', '', 10) end, function()
      return string.find('a.b', '.', 1, true) end, function()
      return string.find('key = value', '(%w+)%s*=%s*(%w+)') end, function()
      return string.find('  x', '^%s*()') end, function()
      return string.match('2026-12-31', '(%d+)-(%d+)-(%d+)') end, function()
      return string.match('[[nested]] (a(b)c)', '%b()') end, function()
      return string.match('THE (quick) fox', '%f[%a]%a+', 5) end, function()
      return string.match('abcabc', '(a)(b)c%1%2') end, function()
      return string.match('x=1, y=22', '[^%s,=]+$') end, function()
      return string.match('a-b-c', '^(.-)%-') end, function()
      return string.match('aaa', 'a-b') end, function()
      return string.match('hello', '()ll()') end, function()
      return string.match('[x]', '[%]x[]+') end, function()
      return string.match('A1_b', '[%w_]*') end, function()
      return string.match('caf\195\169', '[\128-\255]+') end, function()
      return string.match('$5', '%$(%d)') end, function()
      return string.match('end$', 'd$') end, function()
      local t = {} for k, v in string.gmatch('a=1, b=2, c=3', '(%w+)=(%w+)') do t[#t + 1] = k .. v end return table.concat(t, ',') end, function()
      local t = {} for w in ('one two  three'):gmatch('%a*') do t[#t + 1] = '<' .. w .. '>' end return table.concat(t) end, function()
      local t = {} for w in ('abc'):gmatch('.', 2) do t[#t + 1] = w end return table.concat(t) end, function()
      return string.gsub('hello world', 'o', '0') end, function()
      return string.gsub('hello world', '(%w+)', '<%1>') end, function()
      return string.gsub('hello world', '%w+', '%0 %0', 1) end, function()
      return string.gsub('abc', '', '-') end, function()
      return string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7}) end, function()
      return string.gsub('a b c', '%a', function(c) if c ~= 'b' then return c:upper() end end) end, function()
      return string.gsub('x', 'x', '%%') end, function()
      return string.gsub('^^x', '^%^', '') end, function()
      return string.gsub('abc', '%w', '%2') end, function()
      return string.gsub('abc', '%w', '%z') end, function()
      return string.gsub('abc', '%w', {a = {}}) end, function()
      return string.find('abc', '[a') end, function()
      return string.find('abc', '%') end, function()
      return string.find('abc', '(()') end, function()
      return string.find('abc', '%1') end, function()
      return string.find('abc', 'a)') end, function()
      return string.find('abc', '%f') end, function()
      return string.find('abc', '%b') end, function()
      return string.find('x', string.rep('(', 40) .. 'x' .. string.rep(')', 40)) end, function()
      return string.find(string.rep('a', 300), string.rep('a?', 300)) end, function()
      return ('x'):rep(40):find(('(.)'):rep(33)) end
    )";
    // The case list opens in the middle of a function and each entry ends with "end, function()",
    // so a new case has to keep that shape. table.pack keeps the count even when results are nil.
    // The first case gives "true|5|7"; an error such as "false|t.ssl:9: malformed pattern" loses
    // its place, because the two states name the chunk differently. The parentheses around gsub
    // drop its second result, the count.
    const std::string harness = "local cases = {function()" + cases + R"(}
      local out = {}
      for i, f in ipairs(cases) do
        local r = table.pack(pcall(f))
        local parts = {}
        for j = 1, r.n do parts[j] = tostring(r[j]) end
        out[i] = (table.concat(parts, '|'):gsub('^false|.-:%d+: ', 'false|'))
      end
      return table.concat(out, '\n'))";
    auto ours = play(harness);
    ASSERT_TRUE(ours) << ours.reason();
    EXPECT_EQ(inLuasOwn(harness), ours->asString());
}

TEST_F(ScriptSandboxTest, NamesReachOnlyTheWorkspacesFolders) {
    const fs::path outside = dir_.path / "outside";
    // `call` is a Lua expression and `gives` its results, each through tostring and joined with
    // "|". A refusal gives two results, false or nil and then the reason; host.library raises its
    // error instead, so it is wrapped in pcall.
    struct Case {
        std::string call;
        std::string gives;
    } cases[] = {
        {"host.isFile(':db:notes.txt')", "true"},  // an alias that is a link to a shared folder
        {"host.isFile(':util:t.ssl')", "true"},
        {"host.isFile(':util:away/secret.txt')", "false|:util:away/secret.txt is outside the workspace's folders"},
        {"host.isFile(':util:../../outside/secret.txt')",
         "false|:util:../../outside/secret.txt is outside the workspace's folders"},
        {"host.isFile('" + (outside / "secret.txt").string() + "')",
         "false|" + (outside / "secret.txt").string() + " is outside the workspace's folders"},
        {"host.tcursor(':util:away/x')", "nil|:util:away/x is outside the workspace's folders"},
        {"host.tcursor(':util:new_table')", "nil|there is no table :util:new_table"},  // judged by its folder
        {"host.listFiles(':util:away/*')", "nil|:util:away/ is outside the workspace's folders"},
        {"#host.listFiles(':db:*.txt')", "1"},
        {"host.addAlias('out', '" + outside.string() + "')", "false|" + outside.string() + " is outside the workspace's folders"},
        {"host.addAlias('sub', 'util')", "true"},
        {"host.play(':util:away/x')", "false|:util:away/x is outside the workspace's folders"},
        {"host.query(':db:x | A\\n | check _a\\n:util:away/y | B\\n | _a\\n')",
         "nil|:util:away/y is outside the workspace's folders"},
        {"pcall(host.library, ':util:away/lib')", "false|there is no library :util:away/lib"},
    };
    // The library file does exist in the outside folder, so the refusal expected below can't come
    // from a missing file.
    write(outside / "lib.lsl", "return 1");
    // Replaces the expectation of the last entry by position, so the host.library case has to stay
    // at the end of the list.
    cases[std::size(cases) - 1].gives = "false|:util:away/lib is outside the workspace's folders";
    for (const Case& c : cases) {
        // r.n counts nil results too, so "nil|reason" keeps both parts. The gsub removes the place
        // that a raised error carries, turning "false|t.ssl:1: reason" into "false|reason".
        auto r = play("local r = table.pack(" + c.call + ")\nlocal t = {}\nfor i = 1, r.n do t[i] = tostring(r[i]) end\n"
                      "return (table.concat(t, '|'):gsub('|t.ssl:%d+: ', '|'))");
        ASSERT_TRUE(r) << c.call << ": " << r.reason();
        EXPECT_EQ(c.gives, r->asString()) << c.call;
    }
}

// Fills the script's memory to just under its cap, then asks for a listing
// of many files: memory runs out while the listing is handed to the script.
TEST_F(ScriptSandboxTest, MemoryRunningOutInsideAHostCallLeavesNothingBehind) {
    rt_->settings["script-memory"] = "4";
    // The 300 names alone come to 9190 bytes, more than the 6 KB or less that the script leaves
    // free, so the listing can't fit.
    for (int i = 0; i < 300; ++i) write(ws_ / "util" / ("a_file_with_a_long_name_" + std::to_string(i) + ".txt"), "");
    // collectgarbage('count') is in KB, so the loop ends once 4090 of the 4096 KB are in use. Each
    // new node holds the one before it, which keeps the whole chain reachable and out of the
    // collector's hands.
    const std::string script =
        "local head\nwhile collectgarbage('count') < 4 * 1024 - 6 do head = {head, ('x'):rep(64)} end\n"
        "return #host.listFiles(':util:*.txt')\n";
    auto once = play(script);
    ASSERT_FALSE(once);
    EXPECT_NE(std::string::npos, once.reason().find("not enough memory")) << once.reason();
    // Measured after one full failing run, so that memory the runtime sets up once and keeps isn't
    // counted as growth. uordblks is glibc's count of allocated bytes.
    std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(play(script));
    std::size_t after = mallinfo2().uordblks;
    // The allowance is 262144 bytes over 60 runs, about 4369 bytes a run; losing one copy of the
    // 9190 bytes of names each time would exceed it. The subtraction is evaluated only when the
    // check fails, when `after` is the larger number.
    EXPECT_LT(after, before + 256 * 1024) << "the heap grew by " << (after - before) << " bytes";
}

// A query whose answer has 27 million rows, and the same query saved:
// each ends with the script at its time limit, pcall or not.
TEST_F(ScriptSandboxTest, AQueryRunsWithinTheScriptsTime) {
    // 300 rows taken three times, with a different example name each time, leave nothing to link
    // them, so the answer is every combination: 300 * 300 * 300 = 27,000,000.
    std::vector<data::Record> records;
    for (int i = 0; i < 300; ++i) records.push_back({Value(static_cast<double>(i))});
    makeTable(ws_ / "util" / "n.db", {{"N", {'N', 0}}}, {}, records);
    const std::string text = ":util:n | N\n | check _a\n:util:n | N\n | check _b\n:util:n | N\n | check _c\n";
    write(ws_ / "util" / "cross.qbe", text);
    rt_->settings["script-timeout"] = "1";
    for (const std::string call : {"host.query(q)", "host.executeQBEFile(':util:cross')"}) {
        auto r = play("local q = '" + std::string(":util:n | N\\n | check _a\\n:util:n | N\\n | check _b\\n:util:n | N\\n | check _c\\n") +
                      "'\nprint(pcall(function() return " + call + " end))\nreturn 'went on'\n");
        ASSERT_FALSE(r) << call << ": " << r->asString();
        EXPECT_EQ("t.ssl:2: stopped after running 1 seconds (--script-timeout)", r.reason()) << call;
    }
}

}  // namespace
