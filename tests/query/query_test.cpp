/*
 * Exercises text queries against a real table in a temporary folder, covering deletes, inserts and
 * selections, and the reasons given when a query can't run. A Workspace sets up the folder, the
 * alias and four records. run() then parses a text, binds its ~ variables and executes it with
 * that workspace's aliases. The tests compare the table before and after through rows(), which
 * reads the file afresh, so they see what was stored and not what the query object remembers.
 */
#include "host/query/query.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "host/data/cursor.h"
#include "host/data/aliases.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace host::query {
namespace {

using namespace host::data;

namespace fs = std::filesystem;

// A workspace with the alias :util: and the table :util:zorl\fconfig.
struct Workspace {
    TempDir tmp{"query"};
    fs::path root = tmp.path;
    Aliases aliases;
    fs::path fconfig;
    // The folders must exist before the table is created in them, and the index over both fields
    // makes each Category and Value pair unique. The key test below relies on that: a second P
    // with "Table (:db:)" must be refused.
    Workspace() {
        fs::create_directories(root / "util" / "zorl");
        aliases.setBase(root);
        aliases.addAlias("util", "Standard", (root / "util").string());
        fconfig = root / "util" / "zorl" / "fconfig.db";
        auto t = Table::create(fconfig, {{"Category", {'A', 1}}, {"Value", {'A', 40}}});
        EXPECT_TRUE(ok(t && t->index({"Category", "Value"})));
        auto c = Cursor::open(fconfig);
        // The first element spells out std::pair so that the list's element type can be deduced;
        // the bare braces after it are converted to that type.
        for (auto [cat, val] : {std::pair{"H", "100"}, {"H", "50"}, {"P", "Form (:Form:)"}, {"P", "Table (:db:)"}})
            EXPECT_TRUE(c->insertRecord({Value(cat), Value(val)}));
    }
    // Opens a new cursor on each call and returns "Category|Value" texts in key order, not entry
    // order. Values compare as text, so "100" comes before "50", and an inserted "a | b" comes
    // before "Form (:Form:)". A failed read gives an empty list, as an empty table would.
    std::vector<std::string> rows() const {
        auto c = Cursor::open(fconfig);
        std::vector<std::string> out;
        for (const auto& r : c->records(1, 100).valueOr({})) out.push_back(plainText(r[0]) + "|" + plainText(r[1]));
        return out;
    }
};

// Variables are bound after parsing and before execution, under their names without the ~. A text
// that doesn't parse leaves the answer untouched; after an execution it is replaced, even when
// that execution failed.
Result<> run(const Workspace& w, const std::string& text, std::vector<std::pair<std::string, Value>> vars = {},
             std::vector<Record>* answer = nullptr) {
    auto q = Query::parse(text);
    HOST_TRY(q);
    for (auto& [name, v] : vars) q->bind(name, v);
    HostNames names(w.aliases);
    Result<> ran = q->executeQBE(names);
    if (answer) *answer = q->answer();
    return ran;
}

// The blank Value cell sets no condition, so both H records go.
TEST(Query, TheOptionsDialogReplacesTheHistoryLength) {
    Workspace w;
    ASSERT_TRUE(ok(run(w, ":util:zorl\\fconfig | Category | Value\nloeschen | H |")));
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"P|Form (:Form:)", "P|Table (:db:)"}));
    // The alias, path and extension in capitals reach the same table, and the number 75 bound to
    // ~l is stored as the text "75" in the alphanumeric field.
    ASSERT_TRUE(ok(run(w, ":UTIL:ZORL\\FCONFIG.DB | Category | Value\neinfuegen | H | ~l",
                       {{"l", Value(SmallInt(75))}})));
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"H|75", "P|Form (:Form:)", "P|Table (:db:)"}));
}

// The third row has no command word, so it selects. Its answer holds the record inserted by the
// second row and lacks the one deleted by the first, which shows the rows' order. A bar inside
// quotes does not split a cell.
TEST(Query, RowsRunInOrderInOneQueryAndSelectIntoTheAnswer) {
    Workspace w;
    std::vector<Record> answer;
    ASSERT_TRUE(ok(run(w,
                       ":util:zorl\\fconfig | Value | Category\n"
                       "delete | \"Table (:db:)\" | P\n"
                       "INSERT | \"a | b\" | P\n"
                       "       |               | P\n",
                       {}, &answer)));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(plainText(answer[0][0]), "a | b");  // the query's fields, in its order
    EXPECT_EQ(plainText(answer[0][1]), "P");
    EXPECT_EQ(plainText(answer[1][0]), "Form (:Form:)");
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"H|100", "H|50", "P|a | b", "P|Form (:Form:)"}));

    // Two selecting rows add their matches together: one record for 100 and one for 50.
    ASSERT_TRUE(ok(run(w, ":util:zorl\\fconfig | Value\n | 100\n | 50", {}, &answer)));
    EXPECT_EQ(answer.size(), 2u);
    ASSERT_TRUE(ok(run(w, ":util:zorl\\fconfig | Value\n | \"100 \"", {}, &answer)));
    EXPECT_EQ(answer.size(), 0u);  // exact text
}

// Several texts start with a valid delete of the H records and fail in a later row, so unchanged
// rows show that the delete was not carried out or did not last.
TEST(Query, AQueryThatCantRunChangesNothingAndSaysWhy) {
    Workspace w;
    const auto before = w.rows();
    struct Case {
        const char* text;
        const char* reasonHas;
    };
    // Category is one character wide, so HH is refused, and the second P with "Table (:db:)" meets
    // the existing key.
    const Case cases[] = {
        {":util:zorl\\nosuch | Category\nloeschen | H", "nosuch"},
        {":nope:zorl\\fconfig | Category\nloeschen | H", "nope"},
        {":util:zorl\\fconfig | Kategorie\nloeschen | H", "Kategorie"},
        {":util:zorl\\fconfig | Category | Value\nloeschen | H |\neinfuegen | H | ~x", "~x"},
        {":util:zorl\\fconfig | Category | Value\nloeschen | H |\neinfuegen | HH | 1", "Category"},
        {":util:zorl\\fconfig | Category | Value\nloeschen | H |\neinfuegen | P | Table (:db:)", "key"},
        {":util:zorl\\fconfig | Category | Value\nentfernen | H |", "entfernen"},
        {":util:zorl\\fconfig | Category | Value\nloeschen | \"H |", "quote"},
        {":util:zorl\\fconfig | Category\nloeschen | H | 100", "cells"},
        {"", "empty"},
        {":util:zorl\\fconfig", "field"},
    };
    for (const auto& c : cases) {
        auto ran = run(w, c.text);
        ASSERT_FALSE(ran) << c.text;
        EXPECT_NE(ran.reason().find(c.reasonHas), std::string::npos) << c.text << " -> " << ran.reason();
        EXPECT_EQ(w.rows(), before) << c.text;
    }
    // The value is one character longer than the field's 40, which shows only once the variable is
    // bound.
    auto tooLong = run(w, ":util:zorl\\fconfig | Category | Value\neinfuegen | P | ~v",
                       {{"v", Value(std::string(41, 'x'))}});
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.reason().find("40"), std::string::npos);
    EXPECT_EQ(w.rows(), before);
}

}  // namespace
}  // namespace host::query
