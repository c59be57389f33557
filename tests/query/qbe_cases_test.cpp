// Query texts and what they answer or change, on a small customers and
// orders workspace: each criterion kind, joins, summaries, sorting,
// duplicates, each change kind and each error with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/data/aliases.h"
#include "host/data/cursor.h"
#include "host/query/query.h"
#include "host/query/query_table.h"
#include "tests/support/result_check.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::query {
namespace {

using data::Record;

Value D(int y, int m, int d) { return Value(Date{y, m, d}); }

// The data is chosen so that near misses show. Orders point to customers by Customer = Id, but
// order 15 names customer 9, who doesn't exist, and customer 4 has no order, so a join drops both.
// Expected rows throughout are worked out from these records; changing one means working out the
// cases again.
struct Workspace {
    TempDir dir{"qbe"};
    data::Aliases aliases;
    Workspace() {
        aliases.setBase(dir.path);
        aliases.addAlias("db", "Standard", dir.path.string());
        // Customers 1 and 4 differ in letter case alone, which separates the runs with and without
        // ignoreCase. Customer 3 has no date, for the blank tests.
        makeTable(dir.path / "customers.db",
                  {{"Id", {'S', 0}}, {"Name", {'A', 30}}, {"City", {'A', 20}}, {"Since", {'D', 0}}}, {"Id"},
                  {{Value(SmallInt(1)), Value("Müller"), Value("Bern"), D(2019, 3, 1)},
                   {Value(SmallInt(2)), Value("adams"), Value("Basel"), D(2021, 7, 15)},
                   {Value(SmallInt(3)), Value("Zähringer"), Value("Bern"), Value()},
                   {Value(SmallInt(4)), Value("MÜLLER"), Value("Chur"), D(2020, 1, 1)}});
        // Orders 11 and 14 share customer and amount, so they show where duplicates are kept or
        // merged. Order 15 has a blank Amount, which comparisons, sums and averages must pass
        // over.
        makeTable(dir.path / "orders.db",
                  {{"No", {'I', 0}}, {"Customer", {'S', 0}}, {"Amount", {'N', 0}}, {"Paid", {'L', 0}}}, {"No"},
                  {{Value(LongInt(10)), Value(SmallInt(1)), Value(120.5), Value(true)},
                   {Value(LongInt(11)), Value(SmallInt(2)), Value(40.0), Value(false)},
                   {Value(LongInt(12)), Value(SmallInt(1)), Value(80.0), Value(false)},
                   {Value(LongInt(13)), Value(SmallInt(3)), Value(300.0), Value(true)},
                   {Value(LongInt(14)), Value(SmallInt(2)), Value(40.0), Value(true)},
                   {Value(LongInt(15)), Value(SmallInt(9)), Value(), Value(false)}});
        // Only the first record has A equal to B. The third has both blank, so a join that took
        // two blanks as equal would add 30 to the expected 10.
        makeTable(dir.path / "pairs.db", {{"A", {'S', 0}}, {"B", {'S', 0}}, {"C", {'S', 0}}}, {},
                  {{Value(SmallInt(1)), Value(SmallInt(1)), Value(SmallInt(10))},
                   {Value(SmallInt(2)), Value(SmallInt(3)), Value(SmallInt(20))},
                   {Value(), Value(), Value(SmallInt(30))}});
    }
    // Opens the stored file anew instead of using the query's answer, so it shows what a change
    // really left. A read that fails gives an empty list.
    std::vector<std::string> rows(const std::string& table) const {
        auto c = data::Cursor::open(dir.path / (table + ".db"));
        std::vector<std::string> out;
        for (const Record& r : c->records(1, 1000).valueOr({})) out.push_back(line(r));
        return out;
    }
    // The bar depends on the position, not on whether s is still empty, so a blank first cell
    // keeps its place: a blank and then 20 give "|20". A blank last cell leaves a bar at the end,
    // as in "15|".
    static std::string line(const Record& r) {
        std::string s;
        for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "|" : "") + plainText(r[i]);
        return s;
    }
};

// If the text doesn't parse, only reason is set. If the run fails, outcome and answer are still
// copied, so a test must look at ok before it trusts the rows.
struct RunResult {
    bool ok = false;
    std::string reason;
    std::vector<std::string> columns, rows;
    QueryOutcome outcome;
};

// Parse errors and run errors both end up in reason, so callers needn't know which stage refused a
// text. The case setting and the variables go in after parsing and before the run, which needs
// them.
RunResult run(Workspace& w, const std::string& text, bool ignoreCase = false,
        std::vector<std::pair<std::string, Value>> vars = {}) {
    RunResult r;
    auto q = Query::parse(text);
    if (!q) {
        r.reason = q.reason();
        return r;
    }
    q->setIgnoreCase(ignoreCase);
    for (auto& [n, v] : vars) q->bind(n, v);
    data::HostNames names(w.aliases);
    auto done = q->executeQBE(names);
    r.ok = done.ok();
    if (!done) r.reason = done.reason();
    r.outcome = q->outcome();
    // Name and type in one string, such as "Name:A30", let a test compare both at once.
    for (const auto& f : q->outcome().answerStructure.fields) r.columns.push_back(f.name + ":" + f.type.text());
    for (const Record& rec : q->answer()) r.rows.push_back(Workspace::line(rec));
    return r;
}

using Rows = std::vector<std::string>;

// The rows are compared in order, so a case also fixes how the answer is sorted.
struct AnswerCase {
    const char* what;
    const char* text;
    Rows rows;
    bool ignoreCase = false;
};

// In a text, the first line names a table and its fields, and the lines below are rows whose first
// cell is the row's word, empty for a selecting row. Cells of one row must all hold, while several
// rows are alternatives. A second header starts another table, linked by an example element such
// as _c.
TEST(QbeAnswers, EachCriterionJoinSummaryAndOrder) {
    // Some answers worked out: the unpaid average is (40 + 80) / 2 = 60 although the count of No
    // is 3, because order 15 has no amount. Bern's sum is 500.5, from 120.5 + 80 of customer 1 and
    // 300 of customer 3. In "a comparison with an element", order 10 alone stays, as its 120.5 is
    // above the 80 of order 12 for the same customer; customer 2's amounts are both 40, and
    // neither is greater.
    const AnswerCase cases[] = {
        {"a constant is equal", ":db:orders | No | Paid\n | check | check True", {"10|True", "13|True", "14|True"}},
        {"comparison and check together", ":db:orders | No | Amount\n | check | check > 100",
         {"10|120.5", "13|300"}},
        {"a range with ','", ":db:orders | No | Amount\n | check | check >= 40, < 100", {"11|40", "12|80", "14|40"}},
        {"'or' alternatives in a cell", ":db:orders | No | Amount\n | check | check 40 or 300", {"11|40", "13|300", "14|40"}},
        {"rows are alternatives", ":db:orders | No | Amount | Paid\n | check | check > 200 |\n | check | check | False",
         {"11|40", "12|80", "13|300", "15|"}},
        {"not", ":db:orders | No | Paid\n | check | check not True", {"11|False", "12|False", "15|False"}},
        {"<> leaves out blanks", ":db:orders | No | Amount\n | check | check <> 40", {"10|120.5", "12|80", "13|300"}},
        {"blank", ":db:orders | No | Amount\n | check | check blank", {"15|"}},
        {"not blank on a date", ":db:customers | Id | Since\n | check | check not blank",
         {"1|2019-03-01", "2|2021-07-15", "4|2020-01-01"}},
        {"dates in canonical form", ":db:customers | Id | Since\n | check | check > 2020-01-01", {"2|2021-07-15"}},
        {"like, letter case kept", ":db:customers | Name\n | check like Mü..", {"Müller"}},
        {"like, non-ASCII under the case setting", ":db:customers | Name\n | check like mü..",
         {"MÜLLER", "Müller"}, true},
        {"like with @", ":db:customers | Name\n | check like Z@hringer", {"Zähringer"}},
        {"equality under the case setting", ":db:customers | Id | Name\n | check | müller", {"1", "4"}, true},
        {"text sorts in the host's order", ":db:customers | Name\n | check", {"adams", "MÜLLER", "Müller", "Zähringer"}},
        {"check keeps each row once", ":db:orders | Customer\n | check", {"1", "2", "3", "9"}},
        {"checkplus keeps duplicates", ":db:orders | Customer\n | checkplus", {"1", "1", "2", "2", "3", "9"}},
        {"checkdescending", ":db:orders | Amount | No\n | checkdescending > 0 | check",
         {"300|13", "120.5|10", "80|12", "40|11", "40|14"}},
        {"a join by an example element",
         ":db:orders | Customer | Amount | Paid\n | _c | check | True\n:db:customers | Id | Name\n | _c | check",
         {"40|adams", "120.5|Müller", "300|Zähringer"}},
        {"a join with a criterion on each side",
         ":db:orders | No | Customer\n | check | _c\n:db:customers | Id | City\n | _c | Bern", {"10", "12", "13"}},
        {"a comparison with an element",
         ":db:orders | No | Customer | Amount\n | check | _c | > _a\n:db:orders | Customer | Amount\n | _c | _a",
         {"10"}},
        {"sum per group", ":db:orders | Customer | Amount\n | check | calc sum",
         {"1|200.5", "2|80", "3|300", "9|0"}},
        {"count, average, min, max", ":db:orders | Paid | Amount | No\n | check | calc average | calc count",
         {"False|60|3", "True|153.5|3"}},
        {"min and max", ":db:orders | Amount | No\n | calc min | calc max", {"40|15"}},
        {"min and max of texts, case kept", ":db:customers | Id | Name | Name\n | 1 or 4 | calc min | calc max", {"MÜLLER|Müller"}},
        {"min and max of texts, case ignored: the first of equals", ":db:customers | Id | Name | Name\n | 4 or 1 | calc min | calc max",
         {"Müller|Müller"}, true},
        {"min, max and average over nothing, sum and count 0",
         ":db:orders | Customer | Amount | Amount | Amount | Amount | Amount\n | check 9 | calc sum | calc count | calc average | calc min | calc max",
         {"9|0|0|||"}},
        {"a summary over a join",
         ":db:orders | Customer | Amount\n | _c | calc sum\n:db:customers | Id | City\n | _c | check",
         {"Basel|80", "Bern|500.5"}},
        {"one element twice in a row: a blank meets no blank", ":db:pairs | A | B | C\n | _x | _x | check",
         {"10"}},
        {"one element in two blocks on one table: a blank meets no blank",
         ":db:pairs | A | C\n | _x | check\n:db:pairs | B\n | _x", {"10"}},
        {"an injection attempt is a constant", ":db:customers | Id | Name\n | check | \"x' OR 1=1 --\"", {}},
        {"a quoted query word is a constant", ":db:customers | Id | Name\n | check | \"check\"", {}},
    };
    Workspace w;  // the answers change nothing
    for (const auto& c : cases) {
        RunResult r = run(w, c.text, c.ignoreCase);
        // A failed run ends the test, as its rows mean nothing; a wrong answer below lets the
        // remaining cases run.
        ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
        EXPECT_EQ(r.rows, c.rows) << c.what;
    }
}

TEST(QbeAnswers, ColumnsAreNamedAndTyped) {
    Workspace w;
    RunResult r = run(w,
                ":db:orders | Customer | Amount | No\n | _c, check | calc sum | calc count\n"
                ":db:customers | Id | Name\n | _c, check | check");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.columns, (Rows{"Customer:S", "Id:S", "Name:A30", "Sum of Amount:N", "Count of No:I"}));
    // Every checked column is part of the group. Customer 9 has an order but no customer record,
    // and customer 4 no order, so neither makes a group.
    EXPECT_EQ(r.rows, (Rows{"1|1|Müller|200.5|2", "2|2|adams|80|2", "3|3|Zähringer|300|1"}));
}

TEST(QbeAnswers, AnAverageShowsTwoDecimalsMoreThanItsValuesAndKeepsItsDigits) {
    Workspace w;
    // Price has two decimals set in its field, while its values 1.5 and 2 show at most one; this
    // tells the field's setting from what the values show.
    makeTable(w.dir.path / "prices.db", {{"Item", {'S', 0}}, {"Price", {'N', 0, 2}}}, {"Item"},
              {{Value(SmallInt(1)), Value(1.5)}, {Value(SmallInt(2)), Value(2.0)}});
    struct Case { const char* what; const char* text; int decimals; const char* stored; };
    // Decimals are those of the values, or of the field if set, plus two. The amounts give 580.5 /
    // 5 = 116.1, the blank left out, and 1 + 2 = 3 decimals. Ids 1, 3 and 4 give 8 / 3 with 0 + 2
    // = 2, yet the value isn't rounded to them. Price gives 2 + 2 = 4.
    const Case cases[] = {
        {"the most decimals of its values, one", ":db:orders | Amount\n | calc average", 3, "116.1"},
        {"whole numbers, a third stored with all its digits", ":db:customers | Id | City\n | calc average | Bern or Chur",
         2, "2.66666666666667"},
        {"a field with set decimals: its own", ":db:prices | Price\n | calc average", 4, "1.75"},
    };
    for (const Case& c : cases) {
        RunResult r = run(w, c.text);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
        EXPECT_EQ(r.outcome.answerStructure.fields[0].type.decimals, c.decimals) << c.what;
        EXPECT_EQ(r.rows, Rows{c.stored}) << c.what;
        // The answer's table keeps the decimals its field shows.
        auto file = w.dir.path / "answer.db";
        // The cases write to one path in turn, so this relies on a write taking the place of the
        // answer before it.
        ASSERT_TRUE(ok(writeAnswerTable(file, r.outcome.answerStructure, r.outcome.answer))) << c.what;
        auto answer = data::Cursor::open(file);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->structure().fields[0].type.decimals, c.decimals) << c.what;
    }
}

// An empty after means that the table isn't compared; the three counts are checked in every case.
struct ChangeCase {
    const char* what;
    const char* text;
    const char* table;
    Rows after;
    long deleted, inserted, changed;
};

TEST(QbeChanges, DeleteInsertAndChange) {
    // In the first case both cells must hold, so order 11 goes and order 12, unpaid but at 80,
    // stays. In the linked delete _c takes the Bern ids 1 and 3, which removes orders 10, 12 and
    // 13. The change with two changeto cells counts records, not cells: orders 11 and 12 make 2.
    // In the last case _a comes from orders 11 and 14, both 40, so one record is inserted; a
    // second with the same No 100 would collide with its key.
    const ChangeCase cases[] = {
        {"delete by a criterion", ":db:orders | Paid | Amount\ndelete | False | < 50", "orders",
         {"10|1|120.5|True", "12|1|80|False", "13|3|300|True", "14|2|40|True", "15|9||False"}, 1, 0, 0},
        {"delete linked to another table",
         ":db:orders | Customer\nloeschen | _c\n:db:customers | Id | City\n | _c | Bern", "orders",
         {"11|2|40|False", "14|2|40|True", "15|9||False"}, 3, 0, 0},
        {"change with a criterion",
         ":db:orders | Paid | Amount\naendern | False, changeto True | >= 40, changeto 50", "orders",
         {"10|1|120.5|True", "11|2|50|True", "12|1|50|True", "13|3|300|True", "14|2|40|True", "15|9||False"}, 0, 0,
         2},
        {"change to an element's value",
         ":db:customers | Id | City\nchangeto | 3 | changeto _city\n:db:customers | Id | City\n | 2 | _city",
         "customers", {"1|Müller|Bern|2019-03-01", "2|adams|Basel|2021-07-15", "3|Zähringer|Basel|",
                       "4|MÜLLER|Chur|2020-01-01"}, 0, 0, 1},
        {"insert of constants", ":db:customers | Id | Name | Since\ninsert | 5 | \"O'Brien, Ltd.\" | 2026-12-24",
         "customers", {"1|Müller|Bern|2019-03-01", "2|adams|Basel|2021-07-15", "3|Zähringer|Bern|",
                       "4|MÜLLER|Chur|2020-01-01", "5|O'Brien, Ltd.||2026-12-24"}, 0, 1, 0},
        {"insert one record per element value",
         ":db:orders | No | Customer | Amount\n | _n | 2 | _a\n:db:orders | No | Customer | Amount\n"
         "einfuegen | ~base | 7 | _a",
         "orders", {}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        // Changes stay in the files, so a shared workspace would make a case depend on those
        // before it.
        Workspace w;
        // Only the last text uses ~base; binding it for the others does no harm, while a variable
        // used without a value is an error.
        RunResult r = run(w, c.text, false, {{"base", Value(LongInt(100))}});
        ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
        if (!c.after.empty()) {
            EXPECT_EQ(w.rows(c.table), c.after) << c.what;
        }
        EXPECT_EQ(r.outcome.deleted, c.deleted) << c.what;
        EXPECT_EQ(r.outcome.inserted, c.inserted) << c.what;
        EXPECT_EQ(r.outcome.changed, c.changed) << c.what;
    }
}

TEST(QbeChanges, AQueryThatFailsPartWayChangesNothing) {
    Workspace w;
    // One snapshot serves both runs, since the first must leave the table just as it was.
    const Rows before = w.rows("orders");
    // The delete runs, then the insert collides with a key: both are undone.
    RunResult r = run(w, ":db:orders | No | Paid\ndelete | | False\ninsert | 10 | True");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("line 3"), std::string::npos) << r.reason;
    EXPECT_EQ(w.rows("orders"), before);
    // A change that makes two records' keys equal.
    r = run(w, ":db:orders | No\naendern | > 10, changeto 10");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(w.rows("orders"), before);
}

// Lines count from 1 with the header included, and cell 1 holds the table or the row's word, so
// cell 2 is the first field. Where no single cell is at fault, as with too many cells or an
// element without a source, the reason names the line alone.
TEST(QbeErrors, AMalformedQueryNamesTheLineAndCell) {
    struct Case {
        const char* text;
        // A part of the reason is enough, so the words after it may change without breaking the
        // case.
        const char* reasonHas;
    };
    // The texts reach different stages: an open quote shows in the text itself, an unknown field
    // only once the table's structure is known. The long text has 36 characters for the 30 of
    // Name, and 99999 is a number but too large for the small integer Id.
    const Case cases[] = {
        {":db:orders | No\n | check > \"10", "line 2, cell 2: a quote that is not closed"},
        {":db:orders | No | Paid\n | check | checkplus check", "line 2, cell 3: two check marks"},
        {":db:orders | No\n | calc total", "line 2, cell 2: \"calc\" needs"},
        {":db:orders | Paid\n | calc sum", "line 2, cell 2: calc sum needs a number field"},
        {":db:orders | No | Amount\n | | check calc count", "line 2, cell 3: a cell either"},
        {":db:orders | No\n | > ", "line 2, cell 2: a value is missing"},
        {":db:orders | No\n | 10,", "line 2, cell 2: an empty condition"},
        {":db:orders | No\ndelete | check", "line 2, cell 2: only a row that selects has check marks"},
        {":db:orders | No\n | changeto 5", "line 2, cell 2: \"changeto\" belongs in a change row"},
        {":db:orders | No\ninsert | > 5", "line 2, cell 2: an insert row holds values"},
        {":db:orders | No\n | check, abc", "line 2, cell 2: \"abc\" is not a value of the field No"},
        {":db:orders | No\n | check | 5", "line 2: more cells"},
        {":db:orders | Nummer\n | check", "line 1, cell 2: the table :db:orders has no field Nummer"},
        {":db:nosuch | No\n | check", "line 1: the table :db:nosuch can't be opened"},
        {":db:orders | No | Customer\n | check | > _x", "line 2: the example element _x gets its value"},
        {":db:orders | No\n | check\n:db:customers | Id", "line 3: the table :db:customers has no example row"},
        {":db:orders | No\n | ~v", "line 2, cell 2: the query variable ~v has no value"},
        {":db:orders | No\n | check _a or 5", "line 2, cell 2: an example element can't be one of several"},
        {":db:customers | Id | Name\ninsert | 7 | \"far too long for its field of thirty\"",
         "line 2, cell 3: the text is"},
        {":db:customers | City | Name\nchangeto | Bern | changeto \"far too long for its field of thirty\"",
         "line 2, cell 3: the text is"},
        {":db:customers | Id\ninsert | 99999", "line 2, cell 2: \"99999\" is not a value of the field Id"},
    };
    for (const auto& c : cases) {
        // Several texts are inserts or changes; if one ran after all, a new workspace keeps its
        // effect out of the next case.
        Workspace w;
        RunResult r = run(w, c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.reason.find(c.reasonHas), std::string::npos) << c.text << " -> " << r.reason;
    }
}

}  // namespace
}  // namespace host::query
