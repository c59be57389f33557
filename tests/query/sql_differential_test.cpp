// The same queries run inside SQLite and in the host's own evaluator, on
// the same tables, give the same answers row by row; and on a .dbf copy
// (the host's evaluator only) for the kinds a .dbf holds. The tables hold
// blanks, ties, letter case, texts with "%" and "_", mixed number kinds and
// joins with no match and with many.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/data/aliases.h"
#include "host/data/dbase/dbase_table.h"
#include "host/data/table_access.h"
#include "host/data/dbase/dbf_file.h"
#include "host/data/server/server_link.h"
#include "host/query/query.h"
#include "tests/support/first_layout.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::query {
namespace {

namespace fs = std::filesystem;
using data::FieldDef;
using data::Record;
using Rows = std::vector<std::string>;

// The one-letter helpers fix the number kind as well as the value: S(5), I(5) and N(5) are a
// SmallInt, a LongInt and a double. The kind has to suit the field's type code, since the tables
// are built to join and compare across kinds.
Value S(int v) { return Value(SmallInt(v)); }
Value I(int v) { return Value(LongInt(v)); }
Value N(double v) { return Value(v); }
Value D(int y, int m, int d) { return Value(Date{y, m, d}); }
Value T(const char* s) { return Value(s); }
// A default-constructed Value is the blank. On the server it becomes NULL, or an empty text in a
// text key.
const Value B;

// The code letter decides how a value is written for the server and which column type it gets
// there. The number beside it is a width, which serverTable reads for 'A' alone. Id is 'S' while
// the visits' Person is 'I', so joining the two crosses number kinds.
const std::vector<FieldDef> kPeople = {{"Id", {'S', 0}},    {"Name", {'A', 20}}, {"City", {'A', 10}},
                                       {"Born", {'D', 0}},  {"Score", {'N', 0}}, {"Rank", {'I', 0}},
                                       {"Member", {'L', 0}}};
// The rows are chosen for their collisions. Ids 1 to 3 differ in Name by letter case alone, ids 1,
// 3 and 7 tie on a Score of 5, and ids 1 and 5 share a birth date. "50%_off" and "50xyoff" are a
// pair: if a pattern starting 50%_ took its signs as SQL wildcards, it would admit both. Changing
// a value here can quietly empty a case below.
const std::vector<Record> kPeopleRows = {
    {S(1), T("adams"), T("Bern"), D(1980, 5, 1), N(5), I(5), Value(true)},
    {S(2), T("Adams"), T("bern"), D(1975, 1, 9), N(7.5), I(2), Value(false)},
    {S(3), T("ADAMS"), B, B, N(5), I(5), Value(true)},
    {S(4), T("M\xC3\xBCller"), T("Basel"), D(1990, 12, 31), B, I(9), B},
    {S(5), T("m\xC3\xBCller"), T("Basel"), D(1980, 5, 1), N(-2.25), B, Value(false)},
    {S(6), T("50%_off"), T("Chur"), D(2001, 2, 3), N(0), I(0), Value(true)},
    {S(7), T("50xyoff"), T("Chur"), B, N(5), I(7), Value(true)},
    {S(8), B, T("Bern"), D(1975, 1, 9), N(12), I(12), Value(false)},
};
const std::vector<FieldDef> kVisits = {{"Person", {'I', 0}}, {"Amount", {'N', 0}}, {"Day", {'D', 0}},
                                       {"Note", {'A', 10}}};
// Persons 1 and 7 have several visits, persons 3, 6 and 8 none, and person 9 and the blank person
// match nobody. The first and third rows are equal, so a query that drops duplicates differs from
// one that keeps them. The amounts 0.1 and 0.2 add to slightly more than 0.3 as plain doubles.
const std::vector<Record> kVisitRows = {
    {I(1), N(10), D(2026, 1, 1), T("Bern")},  {I(1), N(20.5), D(2026, 1, 2), T("bern")},
    {I(1), N(10), D(2026, 1, 1), T("Bern")},  {I(2), N(3), D(2026, 2, 1), B},
    {I(4), B, D(2026, 3, 1), T("Basel")},     {I(5), N(7), B, T("Zug")},
    {I(9), N(100), D(2026, 4, 1), T("Chur")}, {B, N(1), D(2026, 5, 1), T("Bern")},
    {I(7), N(0.1), D(2026, 1, 1), T("x")},    {I(7), N(0.2), D(2026, 1, 1), T("x")},
};

// One directory holds both forms of the tables, so a query moves from one to the other by its file
// extension alone. The directory is declared before the aliases that point into it and so outlives
// them.
struct Workspace {
    TempDir dir{"sql-differential"};
    data::Aliases aliases;
    Workspace() {
        aliases.setBase(dir.path);
        // Query texts name their tables as ":db:people". Binding "db" to the directory here lets
        // the same text run on another copy when a different Aliases object binds the name
        // elsewhere.
        aliases.addAlias("db", "Standard", dir.path.string());
        makeTable(dir.path / "people.db", kPeople, {"Id"}, kPeopleRows);
        // The empty key list leaves the visits unkeyed, which lets the table hold its two equal
        // rows.
        makeTable(dir.path / "visits.db", kVisits, {}, kVisitRows);
        // A text key holds its blank as an empty text, not as NULL.
        makeTable(dir.path / "tags.db", {{"Tag", {'A', 10}}, {"N", {'S', 0}}}, {"Tag"},
                  {{B, S(1)}, {T("a"), S(2)}, {T("B"), S(3)}, {T("b"), S(4)}, {T("Bern"), S(5)}});
        // There is no .dbf copy of the tags, so cases that use them have to turn the dbase flag
        // off.
        dbaseCopy("people.dbf", kPeople, kPeopleRows);
        dbaseCopy("visits.dbf", kVisits, kVisitRows);
    }
    // This is a separate void function because gtest's ASSERT macros return from the function they
    // stand in, which a constructor doesn't allow. A failed assertion ends this copy only; the
    // constructor goes on.
    void dbaseCopy(const std::string& name, const std::vector<FieldDef>& fields, const std::vector<Record>& rows) {
        auto dbf = data::dbase::DbaseTable::fieldsFor(fields);
        ASSERT_TRUE(dbf) << dbf.reason();
        auto f = data::dbase::DbfFile::create(dir.path / name, *dbf, data::dbase::CodePage::Cp1252);
        ASSERT_TRUE(f) << f.reason();
        f->setSync(false);
        auto t = data::dbase::DbaseTable::open(dir.path / name);
        ASSERT_TRUE(t) << t.reason();
        // Records go in one after the other in the order given, so the people, listed by ascending
        // Id, start out in the same order as in the keyed .db.
        for (const Record& r : rows) {
            auto rec = (*t)->prepare(r);
            ASSERT_TRUE(rec) << rec.reason();
            ASSERT_TRUE((*t)->file().append(*rec));
        }
    }
};

// An empty failure means the query ran. Rows are kept as text, so answers from different engines
// compare with a plain == that also checks their order. The two flags tell which path took the
// query; with both false it was the host's evaluator.
struct Answer {
    std::string failure;
    Rows columns, rows;
    bool inSqlite = false;
    bool onServer = false;
};

// Joins the values with "|", with a blank leaving nothing between its bars: a sum of 0, a blank
// average and a count of 0 in group 4 give "4|0||0". The text doesn't show the number kind, so a
// whole double reads like an integer. None of the tables' texts contains a "|" that could blur two
// fields.
std::string line(const Record& r) {
    std::string s;
    for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "|" : "") + plainText(r[i]);
    return s;
}

// The answer in memory, or (`toFile`) as the answer file holds it.
Answer run(Workspace& w, const std::string& text, bool ignoreCase, bool inHost, bool toFile = false) {
    // A query that doesn't parse and one that fails while running both end up in failure, so the
    // tests check that field before they trust the rows.
    Answer a;
    auto q = Query::parse(text);
    if (!q) {
        a.failure = q.reason();
        return a;
    }
    // Case handling, path and answer file are all set before executeQBE. With inHost false the
    // query is free to choose SQLite or the server; true holds it to the host's evaluator.
    q->setIgnoreCase(ignoreCase);
    q->runInHost(inHost);
    // Each run in a workspace uses this same file name, so an answer file has to be read back
    // before the next run, as happens below.
    const fs::path file = w.dir.path / "answer.db";
    if (toFile) q->answerTo(file);
    data::HostNames names(w.aliases);
    if (auto done = q->executeQBE(names); !done) {
        a.failure = done.reason();
        return a;
    }
    a.inSqlite = q->outcome().inSqlite;
    a.onServer = q->outcome().onServer;
    for (const auto& f : q->outcome().answerStructure.fields) a.columns.push_back(f.name);
    // With toFile this loop still runs, and the file's rows are then added to the same list.
    // Comparing that list with one copy of the answer works only as long as answer() is empty when
    // the answer goes to a file.
    for (const Record& r : q->answer()) a.rows.push_back(line(r));
    if (!toFile) return a;
    auto t = data::openTable(file);
    if (!t) {
        a.failure = t.reason();
        return a;
    }
    // Reading starts at record 1, and the limit is far above what these small tables can produce,
    // so the answer isn't cut short.
    auto all = (*t)->records(1, 100000);
    if (!all) a.failure = all.reason();
    if (all)
        for (const Record& r : *all) a.rows.push_back(line(r));
    return a;
}

// Adds ".dbf" behind the names people and visits and leaves tags alone. For ":db:people | Id" the
// match is at 0, the position moves on by 4 + 6 to 10, and the insertion gives ":db:people.dbf |
// Id". The search goes on from there, so the same name isn't found twice. The space after the name
// is part of the match; a name followed directly by a line break would stay as it is.
std::string onDbase(std::string text) {
    for (const char* t : {"people", "visits"})
        for (std::size_t at = 0; (at = text.find(std::string(":db:") + t + " ", at)) != std::string::npos;)
            text.insert(at += 4 + std::string(t).size(), ".dbf");
    return text;
}

// An aggregate with defaults, so a table entry gives just its leading values and the flags go by
// position: {text, true, true, false} ignores case, runs on the .dbf copies and expects SQLite not
// to take the query.
struct Case {
    // The first line of a block names a table and its fields, and the lines below give conditions
    // under those fields, cell by cell. A word such as _p stands for a value that has to agree
    // wherever it appears, which is how two blocks are joined. Several condition lines in one
    // block are alternatives.
    const char* text;
    bool ignoreCase = false;
    bool dbase = true;      // also compared on the .dbf copies (kinds a .dbf holds)
    // This is an expectation and doesn't steer the run. The tests compare it with the path
    // actually taken, so it has to change when SQLite learns to take a kind of query, or stops
    // taking one.
    bool sqlite = true;     // SQLite runs it (false: the host's evaluator takes it over)
    bool server = true;     // a server runs it as its own SQL too (false: the host makes its new values)
};

// The entries that expect the host's evaluator ignore letter case and either take calc min and
// calc max of a text or match two text columns through one element. Some texts appear twice, once
// for each case setting, because the expected path can differ. An entry that names tags needs
// dbase set to false.
const Case kSelectCases[] = {
        {":db:people | Name\n | check"},
        {":db:people | Name\n | check", true},
        {":db:people | City\n | checkplus"},
        {":db:people | City | Name\n | checkdescending | check"},
        {":db:people | Score | Id\n | checkdescending | check"},
        {":db:people | Id | Score\n | check | not 5"},
        {":db:people | Id | Score\n | check | <> 5"},
        {":db:people | Id | Score | Name\n | check | blank | \n | check | | not blank"},
        {":db:people | Id | Name\n | check | = \"\""},
        {":db:people | Id | Name\n | check | <> \"\""},
        {":db:people | Id | Name\n | check | not blank, not adams"},
        {":db:people | Name\n | check like a.."},
        {":db:people | Name\n | check like a..", true},
        {":db:people | Name\n | check like 50%_..", false},
        {":db:people | Name\n | check like ..@off"},
        {":db:people | Name\n | check not like m.."},
        {":db:people | Name\n | check like m\xC3\xBC..", true},
        {":db:people | Name\n | check > b"},
        {":db:people | Name\n | check <= adams", true},
        {":db:people | Name\n | check < Adams"},
        {":db:people | Id | Name\n | check | ADAMS", true},
        {":db:people | Id | Name\n | check | ADAMS"},
        {":db:people | Id | Born\n | check | > 1979-12-31, < 1991-01-01"},
        {":db:people | Id | Born\n | check | not > 1979-12-31"},
        {":db:people | Id | Member\n | check | not True"},
        {":db:people | Id | Member\n | check | False or blank"},
        {":db:people | Id | Score\n | check | 5 or 12 or -2.25"},
        {":db:people | Id | Rank | City\n | check | > 4 | \n | check | | Chur"},
        {":db:people | City | Score\n | check | calc sum"},
        {":db:people | City | Score | Score | Score | Id\n | check | calc average | calc min | calc max | calc count"},
        {":db:people | Born | Name | Name\n | check | calc min | calc max"},
        {":db:people | Born | Name | Name\n | check | calc min | calc max", true, true, false},
        {":db:people | Score | Rank\n | calc sum | calc count"},
        {":db:people | Score | Id\n | calc sum | > 100"},
        {":db:people | Member | Born\n | check | calc min"},
        {":db:people | Id | Name\n | _p | check\n:db:visits | Person | Amount\n | _p | check"},
        {":db:people | Id | Name\n | _p | check\n:db:visits | Person | Amount\n | _p | checkplus"},
        {":db:people | Id | Name\n | _p | check\n:db:visits | Person | Amount\n | _p | calc sum"},
        {":db:people | Id | City\n | _p | check\n:db:visits | Person | Amount | Day\n | _p | calc count | calc max"},
        {":db:people | Id | Name | City\n | _p | check | _c\n:db:visits | Person | Note\n | _p | _c"},
        {":db:people | Id | Name | City\n | _p | check | _c\n:db:visits | Person | Note\n | _p | _c", true, true, false},
        {":db:people | City | Name\n | _c | check\n:db:visits | Note | Amount\n | _c | checkplus"},
        {":db:people | Rank | Name\n | _r | check\n:db:people | Score | Id\n | _r | check"},
        {":db:people | Score | Rank | Id\n | _x | _x | check"},
        {":db:people | Born | Id\n | _b | check\n:db:people | Born | Id\n | _b | check"},
        {":db:people | Id | Score | Name\n | check | > _s | check\n:db:people | Id | Score\n | 1 | _s"},
        {":db:people | Id | Name\n | check | > _n\n:db:people | Id | Name\n | 4 | _n", true},
        {":db:people | Id | Score\n | check | <> _s\n:db:people | Id | Score\n | 4 | _s"},
        {":db:people | Id | City\n | check | Bern\n | check | Basel\n:db:visits | Person | Amount\n | | checkplus > 50"},
        {":db:people | Id | Name\n | _p | check\n | _p | adams\n:db:visits | Person | Amount\n | _p | calc sum\n"
         " | _p | 10"},
        {":db:people | Id | Name\n | _p | check\n:db:visits | Person | Note\n | _p | Zug\n | _p | x"},
        {":db:people | Id | City\n | check | \"x' OR 1=1 --\""},
        {":db:people | City | Score\n | check | calc sum\n:db:visits | Amount\n | > 1000"},
        {":db:visits | Amount | Amount\n | calc sum | calc average"},
        {":db:tags | Tag | N\n | check | check", false, false},
        {":db:tags | Tag | N\n | calc count | calc sum", false, false},
        {":db:tags | Tag | N\n | check blank | check\n | check b | check", false, false},
        {":db:tags | Tag | N\n | check not blank, < bern | check", false, false},
        {":db:tags | Tag\n | _t\n:db:people | City | Id\n | _t | check", false, false},
        {":db:tags | Tag\n | _t\n:db:people | City | Id\n | _t | check", true, false, false},
};

TEST(SqlDifferential, BothPathsGiveTheSameAnswers) {
    Workspace w;
    for (const Case& c : kSelectCases) {
        // The query text goes into each failure message of this round. The case setting is added
        // because the text alone doesn't identify an entry.
        SCOPED_TRACE(std::string(c.text) + (c.ignoreCase ? " (case ignored)" : ""));
        const Answer inSql = run(w, c.text, c.ignoreCase, false);
        const Answer inHost = run(w, c.text, c.ignoreCase, true);
        ASSERT_EQ(inSql.failure, "");
        ASSERT_EQ(inHost.failure, "");
        // Equal rows alone would prove little: if SQLite declined a query, both runs would use the
        // host's evaluator and agree with themselves. Checking the path keeps the comparison
        // between two engines.
        EXPECT_EQ(inSql.inSqlite, c.sqlite);
        EXPECT_FALSE(inHost.inSqlite);
        EXPECT_EQ(inSql.columns, inHost.columns);
        // Comparing the vectors also compares the order of rows, so a path that finds the right
        // rows but sorts ties or letter case differently fails here.
        EXPECT_EQ(inSql.rows, inHost.rows);
        // The answer files both write hold the same rows in the same order.
        EXPECT_EQ(run(w, c.text, c.ignoreCase, false, true).rows, inHost.rows);
        EXPECT_EQ(run(w, c.text, c.ignoreCase, true, true).rows, inHost.rows);
        if (!c.dbase) continue;
        // The host isn't forced here, and the next check shows that a query over .dbf files still
        // ends up in its evaluator.
        const Answer onFile = run(w, onDbase(c.text), c.ignoreCase, false);
        ASSERT_EQ(onFile.failure, "");
        EXPECT_FALSE(onFile.inSqlite);
        EXPECT_EQ(onFile.rows, inHost.rows);
    }
}

TEST(SqlDifferential, ATableOfTheFirstLayoutIsReadByTheHost) {
    Workspace w;
    const fs::path file = makeFirstLayoutTable(w.dir.path / "old.db", true);
    {
        // The rows are put in through a connection of their own, and the inner block ends it
        // before the query opens the file. They go in as b, A, a under 'P', out of order on
        // purpose, with one 'H' row that the condition has to leave out.
        auto c = data::Connection::open(file, data::Connection::Mode::Existing);
        ASSERT_TRUE(c);
        ASSERT_TRUE((*c)->exec("INSERT INTO records VALUES('P', 'b'), ('P', 'A'), ('H', 'a'), ('P', 'a')"));
    }
    // The two blocks share no element, so every 'P' value is paired with every person found. Case
    // counts here, so "adams" finds one person, and three values times one person give three rows,
    // sorted by value. The host isn't forced, yet inSqlite has to be false.
    const Answer a = run(w, ":db:old | Category | Value\n | P | check\n:db:people | Name\n | check adams", false, false);
    ASSERT_EQ(a.failure, "");
    EXPECT_FALSE(a.inSqlite);
    EXPECT_EQ(a.rows, (Rows{"A|adams", "a|adams", "b|adams"}));
}

// The tables' records after a change query, each table's in its order
// (sorted, for the .dbf copies, which keep entry order where a .db keeps
// its key's).
Rows tablesOf(const fs::path& dir, bool dbase = false) {
    Rows out;
    for (const char* name : {"people", "visits", "tags"}) {
        // The tags have no .dbf form and are read from the .db in both modes.
        const std::string file = std::string(name) + (dbase && std::string(name) != "tags" ? ".dbf" : ".db");
        auto t = data::openTable(dir / file);
        EXPECT_TRUE(t) << t.reason();
        // ASSERT can't be used in a function that returns a value, so a failed read is reported
        // and the table left out. The shorter list then also fails the comparison that follows.
        if (!t) continue;
        auto all = (*t)->records(1, 1000);
        EXPECT_TRUE(all) << all.reason();
        if (!all) continue;
        Rows lines;
        for (const Record& r : *all) {
            // The prefix is ".db" even for a .dbf, so lines from both forms of a table can be
            // equal. It also marks where one table's lines end, which sortedPeople relies on.
            std::string line = std::string(name) + ".db";
            for (const Value& v : r) line += "|" + plainText(v);
            lines.push_back(line);
        }
        // The sort is by text and not by key, so its result is fit only for comparison with lines
        // sorted the same way. The visits stay unsorted because they have no key in either form.
        if (dbase && std::string(name) == "people") std::sort(lines.begin(), lines.end());
        out.insert(out.end(), lines.begin(), lines.end());
    }
    return out;
}

// The people's records sorted, as tablesOf gives a .dbf copy's.
Rows sortedPeople(Rows tables) {
    // Relies on tablesOf putting the people first: the first line without their prefix ends the
    // part to sort, and if there is none the whole list is sorted. The search for the prefix looks
    // at position 0 only. The list is taken by value, so the caller's stays in its order.
    auto end = std::find_if(tables.begin(), tables.end(), [](const std::string& l) { return l.rfind("people.db|", 0) != 0; });
    std::sort(tables.begin(), end);
    return tables;
}

// Holds what a change leaves behind as well as what it reports, so a run with the right counts but
// the wrong records is still caught.
struct ChangeRun {
    Answer answer;
    Rows tables;
    QueryOutcome outcome;
};

// A change query run on copies of the tables (the .dbf copies with
// `dbase`), inside SQLite or in the host.
ChangeRun runChange(Workspace& w, const Case& c, bool inHost, bool dbase) {
    ChangeRun run;
    // Each run gets fresh copies, because a change made by one path must not be there when the
    // next starts. The workspace's own tables stay untouched through the whole list of cases.
    TempDir copy{"sql-differential-change"};
    for (const char* name : {"people.db", "visits.db", "tags.db", "people.dbf", "visits.dbf"})
        fs::copy(w.dir.path / name, copy.path / name);
    data::Aliases aliases;
    // The workspace's aliases lead to the original tables. These bind the same name "db" to the
    // copies, so the query text needs no edit to change the copies instead.
    aliases.setBase(copy.path);
    aliases.addAlias("db", "Standard", copy.path.string());
    auto q = Query::parse(dbase ? onDbase(c.text) : std::string(c.text));
    EXPECT_TRUE(q) << q.reason();
    if (!q) return run;
    q->setIgnoreCase(c.ignoreCase);
    q->runInHost(inHost);
    data::HostNames names(aliases);
    // A failure is noted but doesn't end the run. The tables are still read below, so a refused
    // change is compared as well: both paths have to leave the same records behind.
    if (auto done = q->executeQBE(names); !done) run.answer.failure = done.reason();
    run.answer.inSqlite = q->outcome().inSqlite;
    for (const Record& r : q->answer()) run.answer.rows.push_back(line(r));
    run.outcome = q->outcome();
    // Read while the temporary directory still exists; it goes away when this function returns.
    // The flag picks the form of the tables that the query worked on.
    run.tables = tablesOf(copy.path, dbase);
    return run;
}

// Some entries are meant to fail or to collide. Tag "b" changed to "B" meets a key already there,
// and so does inserting an empty tag. 40000 and 70000 are beyond a SmallInt's 32767, and the long
// texts exceed the tag's 10 characters. The test asks only that both paths do the same, so it
// doesn't show which entries succeed.
const Case kChangeCases[] = {
        {":db:people | Score\ndelete | not 5"},
        {":db:people | Name\ndelete | like a..", true},
        {":db:visits | Person\ndelete | _p\n:db:people | Id | City\n | _p | Bern"},
        {":db:visits | Person\ndelete | _p\n:db:people | Id | City\n | _p | Bern\n | _p | Chur"},
        {":db:people | Id | Name\ndelete | | _n\n:db:people | Id | Name\n | 1 | _n", false, true, true, false},
        {":db:visits | Person\ndelete | _p\n:db:people | Id | City\n | _p | Bern\n:db:people | Id\n | check"},
        {":db:people | Id | City | Score\nchangeto | > 4 | changeto Zug | changeto \"\""},
        {":db:tags | Tag\nchangeto | a, changeto Apfel", false, false},
        {":db:tags | Tag\nchangeto | b, changeto B", false, false},
        {":db:tags | Tag | N\nchangeto | a, changeto \"far too long for the tag\" | changeto 40000", false, false},
        {":db:tags | Tag | N\nchangeto | Bern | changeto 40000", false, false},
        {":db:visits | Amount\ndelete | < 5\n:db:visits | Person | Amount\n | check | calc sum"},
        {":db:visits | Amount\ndelete | < 5\n:db:visits | Note | Amount\nchangeto | Bern | changeto 1"},
        {":db:visits | Person | Note\ninsert | 3 | \"50%_x\"\ninsert | | \ndelete | 1 |"},
        {":db:tags | Tag | N\ninsert | Apfel | 9\ninsert | \"\" | 2", false, false},
        {":db:tags | Tag | N\ninsert | Zug | 70000", false, false},
        {":db:tags | Tag | N\ninsert | \"too long for a tag\" | 1", false, false},
        {":db:people | Id | Name\ninsert | 9 | neu\n:db:people | Id | Name\n | check | check"},
        {":db:people | Name\ninsert | neu", false, false, false},
        // New values from example elements: from a linked table, from the
        // changed record itself, across kinds, the first of many matches in
        // the tables' order and in the order of alternative rows.
        {":db:visits | Person | Note\nchangeto | _p | changeto _c\n:db:people | Id | City\n | _p | _c"},
        {":db:people | Name | City\nchangeto | _n, not blank | changeto _n", false, true, true, false},
        {":db:visits | Person | Note\nchangeto | _p | like b.., changeto _c\n:db:people | Id | City\n | _p | _c", true},
        {":db:people | Born | City\nchangeto | _b, > 1980-01-01 | changeto _b", false, true, true, false},
        {":db:visits | Amount | Person\nchangeto | _a | changeto _a", false, false},
        {":db:people | Id | Score\nchangeto | _i | changeto _a\n:db:visits | Person | Amount\n | _i | _a", false, true, true, false},
        {":db:people | Id | Score\nchangeto | _i | changeto _a\n:db:visits | Person | Amount | Note\n | _i | _a | x\n"
         " | _i | _a | Bern",
         false, true, true, false},
        {":db:people | Id | Score | Rank\nchangeto | _i | changeto _a | < _a\n:db:visits | Person | Amount\n | _i | _a", false,
         true, true, false},
        {":db:people | Rank | Id\nchangeto | _r, blank | changeto _r", false, false},
        {":db:people | Id | Score\nchangeto | 3 | changeto _s\n | 2 | _s", false, true, true, false},
        {":db:tags | N | Tag\nchangeto | _n, < 3 | changeto _c\n:db:people | Rank | City\n | _n | _c", false, false, true, false},
        {":db:people | Id | Score\nchangeto | _i | changeto _a\n:db:visits | Person | Note\n | _i | _c\n"
         ":db:tags | Tag | N\n | _c | _a", false, false, true, false},
        {":db:visits | Person | Amount | Note\nchangeto | _p | changeto _r | changeto _p\n:db:people | Id | Rank\n"
         " | _p | _r"},
        {":db:people | Id | Score\nchangeto | _i | changeto _s\n:db:people | Rank | Score\n | _i | _s", false, true, false},
        {":db:tags | N | Tag\nchangeto | 2 | changeto _c\n:db:people | Id | City\n | 4 | _c", false, false, true, false},
        {":db:tags | N | Tag\nchangeto | 4 | changeto _c\n:db:people | Id | City\n | 1 | _c", false, false},
        {":db:visits | Person | Note\nchangeto | _p | changeto _c\n:db:people | Id | City\n | _p | _c\n"
         ":db:visits | Note | Amount\n | check | calc sum"},
        // Inserts of the values elements take: once per distinct set, in
        // the order first found; a key made twice; a value that doesn't fit.
        {":db:visits | Person | Note\ninsert | _i | _c\n:db:people | Id | City\n | _i | _c"},
        {":db:visits | Note | Amount\ninsert | _c | 1\n:db:people | City\n | _c"},
        {":db:visits | Person | Amount\ninsert | _i | _a\n:db:people | Id | Score\n | _i | _a, > 6\n | _i | _a, blank"},
        {":db:visits | Person | Day\ninsert | _i | _d\n:db:people | Id | Born\n | _i | _b\n:db:visits | Person | Day\n"
         " | _i | _d, > _b"},
        {":db:tags | Tag | N\ninsert | _c | _i\n:db:people | Id | City | Score\n | _i | _c | < 0", false, false, true, false},
        {":db:tags | Tag | N\ninsert | _c | _i\n:db:people | Id | City\n | _i | _c", false, false},
        {":db:tags | N\ninsert | _a\n:db:visits | Amount\n | _a", false, false},
        {":db:people | Id | Name\ninsert | _i | copy\n:db:visits | Person | Amount\n | _i | > 50", false, true, true, false},
        {":db:tags | Tag | N\ninsert | _c | _r\n:db:people | Id | City | Rank\n | _i | _c | _r\n"
         ":db:visits | Person | Note\n | _i | Zug", false, false, true, false},
};

TEST(SqlDifferential, ChangesLeaveTheSameTables) {
    Workspace w;
    for (const Case& c : kChangeCases) {
        SCOPED_TRACE(c.text);
        const ChangeRun inSql = runChange(w, c, false, false);
        const ChangeRun inHost = runChange(w, c, true, false);
        // The wording has to match too, so SQLite's path must report a refusal exactly as the
        // host's evaluator does.
        EXPECT_EQ(inSql.answer.failure, inHost.answer.failure);
        // The expected path is checked for successful changes only, so an entry that fails can
        // carry any sqlite flag.
        if (inSql.answer.failure.empty()) {
            EXPECT_EQ(inSql.answer.inSqlite, c.sqlite);
        }
        EXPECT_EQ(inSql.answer.rows, inHost.answer.rows);
        EXPECT_EQ(inSql.tables, inHost.tables);
        EXPECT_EQ(inSql.outcome.deleted, inHost.outcome.deleted);
        EXPECT_EQ(inSql.outcome.inserted, inHost.outcome.inserted);
        EXPECT_EQ(inSql.outcome.changed, inHost.outcome.changed);
        if (!c.dbase) continue;
        const ChangeRun onFile = runChange(w, c, false, true);
        EXPECT_EQ(onFile.answer.failure, inHost.answer.failure);
        EXPECT_FALSE(onFile.answer.inSqlite);
        EXPECT_EQ(onFile.answer.rows, inHost.answer.rows);
        EXPECT_EQ(onFile.tables, sortedPeople(inHost.tables));
        // For the .dbf copies only the total of the three counts is compared: one deleted and one
        // inserted weigh the same as two changed. The .db runs above compare the counts one by
        // one.
        EXPECT_EQ(onFile.outcome.deleted + onFile.outcome.inserted + onFile.outcome.changed,
                  inHost.outcome.deleted + inHost.outcome.inserted + inHost.outcome.changed);
    }
}

// A query without check marks (the records a program asks for) finds the
// same records in the same order on every path.
TEST(SqlDifferential, ASelectionWithoutCheckMarksFindsTheSameRecords) {
    // Elements appear here both as links and on their own. In the entry with _p and _q the two
    // tables use different elements, so nothing ties a person to a visit.
    const Case cases[] = {
        {":db:people | Id | Name\n | | like a.."},
        {":db:people | Name | Id\n | | > 2\n | adams |", true},
        {":db:visits | Person | Amount | Note\n | _p | | \n:db:people | Id | City\n | _p | Bern"},
        {":db:people | Id | City\n | _p | Bern\n:db:visits | Person | Amount\n | _p | >= 10"},
        {":db:people | Id | City\n | _p | Basel\n:db:visits | Person\n | _q"},
        {":db:people | Id | Score | Name\n | | > _s |\n:db:people | Id | Score\n | 2 | _s"},
        {":db:visits | Note\n | blank"},
        {":db:tags | Tag | N\n | b or blank |", false, false},
    };
    Workspace w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Answer inSql = run(w, c.text, c.ignoreCase, false);
        const Answer inHost = run(w, c.text, c.ignoreCase, true);
        ASSERT_EQ(inSql.failure, "");
        ASSERT_EQ(inHost.failure, "");
        // Here SQLite is expected for each entry and the case's own flag isn't read, so a query
        // that SQLite leaves to the host can't be added without changing this check.
        EXPECT_TRUE(inSql.inSqlite);
        EXPECT_FALSE(inHost.inSqlite);
        // Two empty answers would agree without showing anything, so an entry has to find at least
        // one record.
        EXPECT_FALSE(inHost.rows.empty());
        EXPECT_EQ(inSql.rows, inHost.rows);
        if (!c.dbase) continue;
        const Answer onFile = run(w, onDbase(c.text), c.ignoreCase, false);
        ASSERT_EQ(onFile.failure, "");
        EXPECT_EQ(onFile.rows, inHost.rows);
    }
}

// ---- the same tables on a PostgreSQL server

std::string literal(const Value& v, char code) {
    // The blank is handled before the switch, so the conversions below see only real values.
    if (v.isBlank()) return "NULL";
    switch (code) {
        case 'D': {
            const Date d = v.asDate();
            char buf[16];
            // The quoted date takes 12 characters and the closing zero, which fits in the 16 bytes
            // for four-digit years.
            std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d'", d.year, d.month, d.day);
            return buf;
        }
        case 'L': return v.asLogical() ? "true" : "false";
        case 'A': {
            std::string q = "'";
            // A single quote inside a text is doubled, as SQL wants: it's comes out as 'it''s'.
            // Other characters, including the UTF-8 bytes of the umlauts, are passed on one by one
            // unchanged.
            for (char c : v.asString()) q += c == '\'' ? std::string("''") : std::string(1, c);
            return q + "'";
        }
        default: return plainText(v);
    }
}

std::string serverTable(const std::string& name, const std::vector<FieldDef>& fields, const std::string& key,
                        const std::vector<Record>& rows) {
    // Dropping a table that doesn't exist makes PostgreSQL send a notice, and callers expect psql
    // to print nothing at all. Raising the message level first keeps that check usable. The drop
    // also makes the script repeatable, which puts changed tables back to their first state.
    std::string sql = "SET client_min_messages = warning;\nDROP TABLE IF EXISTS " + name + ";\nCREATE TABLE " + name + " (";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const data::FieldType& t = fields[i].type;
        // The column kinds follow the field types, so SmallInt and text width limits hold on the
        // server as well. Any code not named here, in these tables 'N', becomes double precision.
        const std::string type = t.code == 'A'   ? "varchar(" + std::to_string(t.width) + ")"
                                 : t.code == 'S' ? "smallint"
                                 : t.code == 'I' ? "integer"
                                 : t.code == 'D' ? "date"
                                 : t.code == 'L' ? "boolean"
                                                 : "double precision";
        // Column names are quoted because PostgreSQL folds unquoted ones to lower case, and a name
        // such as Group is a reserved word. Table names go in unquoted and are therefore written
        // in lower case throughout.
        sql += (i ? ", \"" : "\"") + fields[i].name + "\" " + type;
    }
    sql += key.empty() ? ");\n" : ", PRIMARY KEY (\"" + key + "\"));\n";
    for (const Record& r : rows) {
        sql += "INSERT INTO " + name + " VALUES (";
        for (std::size_t i = 0; i < r.size(); ++i) {
            // A text key holds its blank as an empty text, as in a .db.
            const bool keyBlank = fields[i].name == key && r[i].isBlank() && fields[i].type.code == 'A';
            // A primary key column can't take NULL, so the row with the blank tag would be refused
            // without the empty text. When the key is "", as for the visits, no field name matches
            // and blanks stay NULL.
            sql += (i ? ", " : "") + (keyBlank ? std::string("''") : literal(r[i], fields[i].type.code));
        }
        sql += ");\n";
    }
    return sql;
}

// The workspace's tables also on the test cluster, under the alias "pg"
// (people and tags keyed as in the .db files; visits, unkeyed, only read).
struct ServerWorkspace : Workspace {
    // Null when there is no test cluster. The constructor then leaves the server part out, and a
    // test has to check pg and skip before it uses the "pg" alias.
    PgCluster* pg = PgCluster::get();
    // Drops and rebuilds the three tables, so it doubles as a reset between change cases. It is a
    // void function so that ASSERT_EQ can be used in it.
    void fill() const {
        const std::string out =
            pg->psql(serverTable("people", kPeople, "Id", kPeopleRows) + serverTable("visits", kVisits, "", kVisitRows) +
                     serverTable("tags", {{"Tag", {'A', 10}}, {"N", {'S', 0}}}, "Tag",
                                 {{B, S(1)}, {T("a"), S(2)}, {T("B"), S(3)}, {T("b"), S(4)}, {T("Bern"), S(5)}}));
        ASSERT_EQ(out, "");
    }
    ServerWorkspace() {
        if (!pg) return;
        // All this comes before the first query through the alias, so that a link or a remembered
        // failure from an earlier test has no effect on this one. The base class has already built
        // the .db files with the same rows.
        pg->freshDatabase();
        data::server::closeAll();
        data::server::forgetFailures();
        aliases.addAlias("pg", "Standard", pg->uri());
        fill();
    }
    // A derived destructor runs before its base's, so the links are closed while the aliases and
    // the directory still exist.
    ~ServerWorkspace() { data::server::closeAll(); }
};

// Goes on behind the text just put in, so a replacement that contains the searched text isn't
// replaced again. The searched text must not be empty, because it would be found at every position
// and the loop wouldn't end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

TEST(SqlDifferential, OnAServerTheQueriesGiveTheSameAnswers) {
    ServerWorkspace w;
    if (!w.pg) GTEST_SKIP() << "no PostgreSQL test cluster: " << PgCluster::whyNot();
    for (const Case& c : kSelectCases) {
        SCOPED_TRACE(std::string(c.text) + (c.ignoreCase ? " (case ignored)" : ""));
        // The yardstick is the answer from the .db files by whichever path the query takes.
        // BothPathsGiveTheSameAnswers covers the agreement of the file paths with each other.
        const Answer inSql = run(w, c.text, c.ignoreCase, false);
        ASSERT_EQ(inSql.failure, "");
        // Every table on the server: one statement there where SQLite takes
        // it too, else the host's evaluator over the server's rows.
        const std::string onServer = replaced(c.text, ":db:", ":pg:");
        for (bool inHost : {false, true}) {
            const Answer a = run(w, onServer, c.ignoreCase, inHost);
            ASSERT_EQ(a.failure, "");
            // The sqlite flag serves for the server as well, since a select makes no new values
            // and the server flag has no say. Forcing the host must keep the statement off the
            // server even though the rows still come from there.
            EXPECT_EQ(a.onServer, c.sqlite && !inHost);
            EXPECT_EQ(a.columns, inSql.columns);
            EXPECT_EQ(a.rows, inSql.rows);
        }
        const Answer toFile = run(w, onServer, c.ignoreCase, false, true);
        EXPECT_EQ(toFile.rows, run(w, c.text, c.ignoreCase, false, true).rows);
        // People on the server, the other tables in files: streamed.
        const std::string mix = replaced(c.text, ":db:people", ":pg:people");
        const Answer mixed = run(w, mix, c.ignoreCase, false);
        ASSERT_EQ(mixed.failure, "");
        // Only people moves to the server. If the query names no other table, no ":db:" is left
        // and it can still run there as one statement; with visits or tags in files it can't. A
        // query that doesn't use people is unchanged and also gives false.
        EXPECT_EQ(mixed.onServer, c.sqlite && mix.find(":db:") == std::string::npos);
        EXPECT_EQ(mixed.rows, inSql.rows);
    }
}

// The tables of the server in their order, named as tablesOf names them.
Rows serverTablesOf(const data::Aliases& aliases) {
    Rows out;
    data::HostNames names(aliases);
    for (const char* name : {"people", "visits", "tags"}) {
        auto t = data::openTable(*names.resolve(std::string(":pg:") + name, data::kTableExt));
        EXPECT_TRUE(t) << t.reason();
        if (!t) continue;
        auto all = (*t)->records(1, 1000);
        EXPECT_TRUE(all) << all.reason();
        if (!all) continue;
        for (const Record& r : *all) {
            // The server's tables carry the same ".db" prefix so their lines can equal those from
            // the files. Nothing is sorted here, so the server's order has to match as well.
            std::string line = std::string(name) + ".db";
            for (const Value& v : r) line += "|" + plainText(v);
            out.push_back(line);
        }
    }
    return out;
}

TEST(SqlDifferential, OnAServerChangesLeaveTheSameTables) {
    ServerWorkspace w;
    if (!w.pg) GTEST_SKIP() << "no PostgreSQL test cluster: " << PgCluster::whyNot();
    for (const Case& c : kChangeCases) {
        // The unkeyed visits are only read on the server.
        if (std::string(c.text).rfind(":db:visits", 0) == 0) continue;
        SCOPED_TRACE(c.text);
        TempDir copy{"sql-differential-change"};
        for (const char* name : {"people.db", "visits.db", "tags.db"}) fs::copy(w.dir.path / name, copy.path / name);
        data::Aliases aliases;
        aliases.setBase(copy.path);
        aliases.addAlias("db", "Standard", copy.path.string());
        aliases.addAlias("pg", "Standard", w.pg->uri());
        // The earlier case changed the server's tables, so they are rebuilt from the same rows
        // that the fresh file copies hold.
        w.fill();
        std::vector<std::string> failures;
        std::vector<QueryOutcome> outcomes;
        // The files come first and the server second, so index 0 below is always the file run and
        // index 1 the server run.
        for (const std::string& text : {std::string(c.text), replaced(c.text, ":db:", ":pg:")}) {
            auto q = Query::parse(text);
            ASSERT_TRUE(q) << q.reason();
            q->setIgnoreCase(c.ignoreCase);
            data::HostNames names(aliases);
            auto done = q->executeQBE(names);
            failures.push_back(done ? "" : done.reason());
            outcomes.push_back(q->outcome());
        }
        // Only whether each run failed is compared, not the wording, as the two may explain a
        // refusal differently. Both reasons are printed when one fails and the other doesn't.
        EXPECT_EQ(failures[0].empty(), failures[1].empty()) << failures[0] << " / " << failures[1];
        if (failures[1].empty()) {
            // Both flags have to hold: a change can be one that SQLite takes and still need the
            // host to work out its new values when the tables are on a server.
            EXPECT_EQ(outcomes[1].onServer, c.sqlite && c.server);
        }
        // Checked after failures too, so a refused change must leave the server's tables and the
        // files alike.
        EXPECT_EQ(serverTablesOf(aliases), tablesOf(copy.path));
        EXPECT_EQ(outcomes[0].deleted, outcomes[1].deleted);
        EXPECT_EQ(outcomes[0].changed, outcomes[1].changed);
        EXPECT_EQ(outcomes[0].inserted, outcomes[1].inserted);
        EXPECT_EQ(outcomes[0].answer.size(), outcomes[1].answer.size());
    }
}

// Sums and averages add as the host adds (to 15 digits, whole parts
// exactly), not as doubles one after the other: 1e17 + 1 - 1e17 is 1.
TEST(SqlDifferential, OnAServerSumsAddAsTheHostAdds) {
    ServerWorkspace w;
    if (!w.pg) GTEST_SKIP() << "no PostgreSQL test cluster: " << PgCluster::whyNot();
    const std::vector<FieldDef> fields = {{"Id", {'I', 0}}, {"Group", {'S', 0}}, {"X", {'N', 0}}};
    // Doubles near 1e17 are 16 apart, so adding 1 to it is lost and a running sum of group 1 would
    // end at 0. Groups 3 and 4 add a blank beside a value and a blank alone.
    const std::vector<Record> rows = {{I(1), S(1), N(1e17)},  {I(2), S(1), N(1)},    {I(3), S(1), N(-1e17)},
                                      {I(4), S(2), N(0.1)},   {I(5), S(2), N(0.2)},  {I(6), S(2), N(0.25)},
                                      {I(7), S(3), N(1e-7)},  {I(8), S(3), B},       {I(9), S(4), B}};
    makeTable(w.dir.path / "amounts.db", fields, {"Id"}, rows);
    // The table isn't one that fill() makes, so it is created on its own, with the rows used for
    // the .db.
    ASSERT_EQ(w.pg->psql(serverTable("amounts", fields, "Id", rows)), "");
    const std::string text = ":db:amounts | Group | X | X | X\n | check | calc sum | calc average | calc count";
    const Answer inSql = run(w, text, false, false);
    const Answer onServer = run(w, replaced(text, ":db:", ":pg:"), false, false);
    ASSERT_EQ(onServer.failure, "");
    EXPECT_TRUE(onServer.onServer);
    EXPECT_EQ(onServer.rows, inSql.rows);
    // Written out so the test doesn't rest on two paths agreeing on a wrong sum. Group 1 averages
    // 1/3 to 15 digits and group 2 averages 0.55/3. The blank in group 3 isn't counted, so its
    // average equals its sum. Group 4 has no value at all: sum 0, average blank, count 0.
    EXPECT_EQ(onServer.rows, (Rows{"1|1|0.333333333333333|3", "2|0.55|0.183333333333333|3", "3|0.0000001|0.0000001|1",
                                     "4|0||0"}));
}

// Columns SQL doesn't compare as the host does (char(n) with its padding,
// text read as a memo) and a view under alternative rows are left to the
// host's evaluators, reading the server's rows: the answers are the .db's.
TEST(SqlDifferential, OnAServerOtherKindsOfColumnsAndViewsAnswerAsFiles) {
    ServerWorkspace w;
    if (!w.pg) GTEST_SKIP() << "no PostgreSQL test cluster: " << PgCluster::whyNot();
    makeTable(w.dir.path / "codes.db", {{"Code", {'A', 4}}, {"Note", {'M', 0}}, {"N", {'S', 0}}}, {"Code"},
              {{T("ab"), T("first"), S(1)}, {T("AB"), T("second"), S(2)}, {T("b"), B, S(3)}});
    // The plain CREATE works because the workspace starts with a fresh database. The view depends
    // on people, and PostgreSQL refuses to drop a table that a view needs, so fill() can't be
    // called again in this test.
    ASSERT_EQ(w.pg->psql("CREATE TABLE codes (\"Code\" char(4) PRIMARY KEY, \"Note\" text, \"N\" smallint);"
                         "INSERT INTO codes VALUES ('ab', 'first', 1), ('AB', 'second', 2), ('b', NULL, 3);"
                         "CREATE VIEW folks AS SELECT * FROM people;"),
              "");
    struct Pair {
        const char* onFiles;
        const char* onServer;
        bool sql;  // the server runs it as one statement
    };
    // What counts is the columns a query uses, not the table: codes goes to the host when Code or
    // Note takes part, but a sum of N alone runs on the server. The view likewise runs there with
    // one condition line and not with two alternative ones.
    const Pair pairs[] = {
        {":db:codes | Code | N\n | check ab | check", ":pg:codes | Code | N\n | check ab | check", false},
        {":db:codes | Code | N\n | check > a | calc sum", ":pg:codes | Code | N\n | check > a | calc sum", false},
        {":db:codes | Note | N\n | check | check", ":pg:codes | Note | N\n | check | check", false},
        {":db:codes | N\n | calc sum", ":pg:codes | N\n | calc sum", true},
        {":db:people | Id | City\n | check | Bern\n | check | Basel", ":pg:folks | Id | City\n | check | Bern\n | check | Basel",
         false},
        {":db:people | City | Score\n | check | calc sum", ":pg:folks | City | Score\n | check | calc sum", true},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.onServer);
        const Answer onFiles = run(w, p.onFiles, false, false);
        const Answer onServer = run(w, p.onServer, false, false);
        ASSERT_EQ(onFiles.failure, "");
        ASSERT_EQ(onServer.failure, "");
        // Without this check a query moved to the wrong side would go unnoticed, since both sides
        // are meant to give the same rows.
        EXPECT_EQ(onServer.onServer, p.sql);
        EXPECT_EQ(onServer.rows, onFiles.rows);
    }
}

// A query's statement on the server stops when its limits say so (a
// script's time), with their reason, on the server path and the host's.
TEST(SqlDifferential, OnAServerAQueryStopsAtItsLimits) {
    ServerWorkspace w;
    if (!w.pg) GTEST_SKIP() << "no PostgreSQL test cluster: " << PgCluster::whyNot();
    // Each of the two rows sleeps for 20 seconds. The query asks only for n, but pg_sleep is
    // volatile, so PostgreSQL doesn't leave z out, and a statement that runs to its end takes
    // about 40 seconds.
    ASSERT_EQ(w.pg->psql("CREATE VIEW slow AS SELECT n, pg_sleep(20)::text AS z FROM generate_series(1, 2) AS n;"), "");
    for (bool inHost : {false, true}) {
        auto q = Query::parse(":pg:slow | n\n | calc sum");
        ASSERT_TRUE(q) << q.reason();
        q->runInHost(inHost);
        QueryLimits limits;
        // The deadline is a fixed point in time, so it is set afresh for each path just before the
        // query runs.
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        q->setLimits(limits);
        data::HostNames names(w.aliases);
        const auto started = std::chrono::steady_clock::now();
        auto done = q->executeQBE(names);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.kind(), FailureKind::Cancelled);
        EXPECT_NE(done.reason().find("ran out of time"), std::string::npos) << done.reason();
        // Ten seconds is less than a single row's sleep, so passing shows that the wait itself was
        // broken off and the limit wasn't merely noticed once a row arrived. The wide margin over
        // 300 ms leaves room for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}

TEST(SqlDifferential, AChangeOfAServerTableWithAFileOrAFailedRowChangesNothing) {
    ServerWorkspace w;
    if (!w.pg) GTEST_SKIP() << "no PostgreSQL test cluster: " << PgCluster::whyNot();
    // Both sides are recorded once, before the loop. That is enough because each entry must change
    // nothing; if one did, the entries after it would fail as well.
    const Rows before = serverTablesOf(w.aliases);
    const Rows filesBefore = tablesOf(w.dir.path);
    struct Refused {
        const char* text;
        const char* reason;
    };
    const Refused refused[] = {
        {":pg:people | Id\ndelete | 1\n:db:visits | Person\n | check", "tables on a server together with tables in files"},
        {":db:people | Id\ndelete | 1\n:pg:tags | Tag\n | check", "tables on a server together with tables in files"},
        {":pg:visits | Person\ndelete | 1", "line 2: the table visits on the server has no primary key"},
        // The second row's key is taken: the first row's delete is not kept.
        {":pg:people | Id\ndelete | 8\n:pg:tags | Tag | N\ninsert | a | 7", "line 4: "},
        {":pg:people | Id | Name\nchangeto | 2 | changeto \"a name far too long for it\"", "line 2, cell 3: "},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.text);
        auto q = Query::parse(r.text);
        ASSERT_TRUE(q) << q.reason();
        data::HostNames names(w.aliases);
        auto done = q->executeQBE(names);
        ASSERT_FALSE(done);
        EXPECT_NE(done.reason().find(r.reason), std::string::npos) << done.reason();
        // The files are checked as well as the server, since one entry tries to change a .db while
        // reading from the server.
        EXPECT_EQ(serverTablesOf(w.aliases), before);
        EXPECT_EQ(tablesOf(w.dir.path), filesBefore);
    }
}

}  // namespace
}  // namespace host::query
