// Memos in a table view through the scripted desktop: typed like text with
// Ctrl+Enter for a line break, a record whose memo cannot be read shown with
// it blank and read-only, and a close that a text which does not convert
// holds up only once.
#include <gtest/gtest.h>

#include <sstream>

#include "host/data/dbase/dbf_file.h"
#include "host/data/table.h"
#include "host/data/table_access.h"
#include "host/scripted/scripted_desktop.h"
#include "host/ui/runtime.h"
#include "tests/support/file_bytes.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

using namespace host;

namespace {

namespace fs = std::filesystem;
using data::dbase::DbfFile;

// The transcript of a table view of `:t:NAME` fed with `input`; the view
// closes when the input ends. Standard error's lines come as notices only.
std::string transcript(const fs::path& dir, const std::string& name, const std::string& input,
                       std::vector<std::string>* failures = nullptr) {
    data::Aliases a;
    a.setBase(dir);
    a.addAlias("t", "Standard", ".");
    ui::Runtime rt(std::move(a));
    std::vector<std::string> said;
    rt.setFailureSink([&said](const std::string& line) { said.push_back(line); });
    std::istringstream script(input);
    std::ostringstream out;
    scripted::ScriptedDesktop desktop(rt, script, out);
    rt.setDesktop(&desktop);
    EXPECT_TRUE(ok(rt.openTableView(":t:" + name)));
    desktop.runUntil([&rt] { return rt.windows().empty(); });
    desktop.finish();
    rt.setDesktop(nullptr);
    if (failures) *failures = said;
    return out.str();
}

long count(const std::string& text, const std::string& part) {
    long n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(TableViewMemo, CtrlEnterTypesALineBreakThatTheFileKeeps) {
    TempDir dir("memo-typing");
    {
        auto f = DbfFile::create(dir.path / "m.dbf", {{"NAME", 'C', 10, 0}, {"NOTIZ", 'M', 10, 0}});
        ASSERT_TRUE(f) << f.reason();
        ASSERT_TRUE(ok(f->append({Value("eins"), Value("alt")})));
    }
    // Enter without Ctrl still moves on: to the next row, which is new.
    const std::string out = transcript(dir.path, "m.dbf",
                                       "key F9\nkey Tab\ntype \"erste\"\nkey Ctrl+Enter\ntype \"zweite\"\n"
                                       "show NOTIZ\nkey Enter\nkey F9\ndump \":t:m.dbf\"\n");
    EXPECT_NE(out.find("value NOTIZ \"erste\\nzweite\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("record \"eins\" \"erste\\nzweite\"\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("msginfo"), std::string::npos) << out;
    auto f = DbfFile::open(dir.path / "m.dbf");
    ASSERT_TRUE(f) << f.reason();
    auto r = f->read(0);
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ((*r)[1], Value("erste\nzweite"));
}

// Record 2 of 3 points at memo block 999999, far past the end of m.dbt.
TEST(TableViewMemo, ARecordWhoseMemoCannotBeReadShowsAndIsSaidOnce) {
    TempDir dir("memo-damaged");
    std::size_t pointerAt = 0;
    {
        auto f = DbfFile::create(dir.path / "m.dbf", {{"NAME", 'C', 10, 0}, {"NOTIZ", 'M', 10, 0}});
        ASSERT_TRUE(f) << f.reason();
        for (const char* n : {"eins", "zwei", "drei"}) ASSERT_TRUE(ok(f->append({Value(n), Value(std::string(n) + "!")})));
        pointerAt = f->header().headerSize + f->header().recordSize + 1 + f->fields()[1].offset;
    }
    std::string dbf = readBytes(dir.path / "m.dbf");
    dbf.replace(pointerAt, 10, "    999999");
    writeBytes(dir.path / "m.dbf", dbf);

    std::vector<std::string> said;
    // The memo of record 2 takes no typing; its name does, and is posted.
    const std::string out = transcript(dir.path, "m.dbf",
                                       "show Grid\nkey F9\nkey Down\nkey Tab\ntype \"neu\"\nshow NOTIZ\n"
                                       "key Shift+Tab\ntype \"zwo\"\nkey Down\nshow Grid\ndump \":t:m.dbf\"\n",
                                       &said);
    const std::string line = "record 2: its memo is past the end of m.dbt";
    EXPECT_EQ(said, std::vector<std::string>{line});
    EXPECT_EQ(count(out, "notice \"" + line + "\"\n"), 1) << out;
    EXPECT_NE(out.find("item \"zwei\" \"\"\nitem \"drei\" \"drei!\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("value NOTIZ \"\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("record \"eins\" \"eins!\"\nrecord \"zwo\" \"\"\nrecord \"drei\" \"drei!\"\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("msginfo"), std::string::npos) << out;
    EXPECT_EQ(readBytes(dir.path / "m.dbf").substr(pointerAt, 10), "    999999");
}

// The first close shows the field's message and keeps the window; the
// second drops that field's typing and posts the rest of the record.
TEST(TableViewMemo, ATextThatDoesNotConvertHoldsUpOnlyOneClose) {
    TempDir dir("close-twice");
    auto t = data::Table::create(dir.path / "x.db", {{"Name", *data::FieldType::parse("A10")},
                                                      {"Qty", *data::FieldType::parse("N")}});
    ASSERT_TRUE(ok(t));
    const std::string out =
        transcript(dir.path, "x", "key F9\ntype \"neu\"\nkey Tab\ntype \"12x\"\nclose\nshow Qty\nclose\n");
    const std::string message = "msginfo \"Data Entry\" \"Qty: \\\"12x\\\" is not a number\"\n";
    EXPECT_EQ(count(out, message), 1) << out;
    // Still open after the first close: the field shows what was typed.
    EXPECT_LT(out.find(message), out.find("value Qty \"12x\"\n")) << out;
    EXPECT_LT(out.find("value Qty \"12x\"\n"), out.find("window close")) << out;
    auto table = data::openTable(dir.path / "x.db");
    ASSERT_TRUE(table) << table.reason();
    auto rows = (*table)->records(1, 10);
    ASSERT_TRUE(rows) << rows.reason();
    EXPECT_EQ(*rows, (std::vector<data::Record>{{Value("neu"), Value::blank()}}));
}

}  // namespace
