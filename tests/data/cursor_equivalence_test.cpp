// The cursor's moves against the answers of the counting implementation it
// replaced, on randomised tables with case twins, blanks and umlauts. The
// oracle below is that implementation's logic, kept as it was: every
// position is a count(*) of the rows before a key, every move to a position
// an ORDER BY ... LIMIT 1 OFFSET n, every page a LIMIT ? OFFSET ?; all in the
// host's order (folded text, then exact text) by the host collation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "host/core/text.h"
#include "host/data/connection.h"
#include "host/data/cursor.h"
#include "host/data/filesystem.h"
#include "host/data/pattern.h"
#include "tests/support/result_check.h"
#include "tests/support/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace host::data {
namespace {

// The table in the present order, read with OFFSET and counted as the
// counting cursor did; records are compared by their stored fields.
class Oracle {
public:
    // Builds the two SQL fragments that the queries share. For the key Category, Value they are
    // "c0, c1" and "c0 COLLATE host, c1 COLLATE host": column cN holds field N, and text fields
    // alone get the host collation.
    Oracle(const std::filesystem::path& file, const Structure& s) : s_(s) {
        conn_ = Connection::open(file, Connection::Mode::Existing).valueOr(nullptr);
        for (std::size_t i = 0; i < s.fields.size(); ++i) columns_ += (i ? ", c" : "c") + std::to_string(i);
        for (const auto& k : s.key) {
            int f = *s.fieldIndex(k);
            const std::string col = "c" + std::to_string(f);
            order_ += (order_.empty() ? "" : ", ") +
                      (s.fields[f].type.code == 'A' ? col + " COLLATE host" : col);
        }
        // Without a key the order is that of seq, with rowid to settle equal values.
        if (order_.empty()) order_ = "seq, rowid";
    }

    // Every record seen through a filter on the leading key fields, in order.
    std::vector<Record> all(const std::vector<Value>& filter) const {
        // Filter value i belongs to key field i, so a filter covers the first fields of the key
        // and may not be longer than the key.
        std::string where;
        for (std::size_t i = 0; i < filter.size(); ++i)
            where += std::string(i ? " AND " : " WHERE ") + "c" + std::to_string(*s_.fieldIndex(s_.key[i])) +
                     " = ?";
        // In SQLite a LIMIT of -1 means no limit, so this reads the complete view.
        Stmt q = conn_->prepare("SELECT " + columns_ + " FROM records" + where + " ORDER BY " + order_ +
                                " LIMIT -1 OFFSET 0")
                     .value();
        for (std::size_t i = 0; i < filter.size(); ++i) {
            const std::string t = plainText(filter[i]);
            q.bindText(static_cast<int>(i) + 1, t);
        }
        std::vector<Record> out;
        while (q.step().value()) {
            Record r;
            for (std::size_t i = 0; i < s_.fields.size(); ++i) {
                // Each value made in its place, as the table's own reader does.
                const int col = static_cast<int>(i);
                // Empty text becomes a blank Value here, so it shows as "[]" in comparisons.
                if (s_.fields[i].type.code == 'A') {
                    std::string_view t = q.text(col);
                    if (t.empty())
                        r.emplace_back();
                    else
                        r.emplace_back(std::string(t));
                } else if (q.type(col) == SQLITE_NULL) {
                    r.emplace_back();
                } else {
                    r.emplace_back(static_cast<LongInt>(q.integer(col)));
                }
            }
            out.push_back(std::move(r));
        }
        return out;
    }

private:
    // Held by reference: the Structure must outlive the oracle.
    const Structure& s_;
    std::unique_ptr<Connection> conn_;
    std::string columns_, order_;
};

// The brackets keep field borders visible, so that ("a", "bc") and ("ab", "c") give different
// texts. Records are compared by this text throughout.
std::string show(const Record& r) {
    std::string t;
    for (const auto& v : r) t += "[" + plainText(v) + "]";
    return t;
}
std::string show(const std::optional<Record>& r) { return r ? show(*r) : "<none>"; }

// 1-based position of a record in the oracle's list; 0 when absent.
long positionOf(const std::vector<Record>& all, const std::optional<Record>& r) {
    // 0 is also what recNo() is expected to give when the cursor is on no record, so the result
    // can be compared with it directly.
    if (!r) return 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (show(all[i]) == show(*r)) return static_cast<long>(i) + 1;
    return 0;
}

const char* const kStems[] = {"abc", "ABC", "Abc", "aBc", "", "Äpfel", "äpfel", "Apfel", "apfel", "öl",
                              "Öl", "ol", "zeta", "Zeta", "ß", "b", "B", "a", "A", "100"};

// Twenty stems with eight possible endings (none, or a digit from 0 to 6) make at most 160 names.
// Repeats and names that differ in case alone therefore turn up often.
std::string randomName(std::mt19937& rng) {
    std::string n = kStems[rng() % std::size(kStems)];
    if (rng() % 3) n += std::to_string(rng() % 7);
    return n;
}

// An empty key stands for an unkeyed table.
struct Shape {
    const char* name;
    std::vector<FieldDef> fields;
    std::vector<std::string> key;
};

class CursorEquivalence : public ::testing::TestWithParam<Shape> {};

// Each step draws one operation, works out from the oracle's list where the cursor should end up,
// and then compares count, position and record. The cursor keeps its state over all the steps, so
// a slip in one operation can surface in a later one.
TEST_P(CursorEquivalence, EveryMoveGivesThePresentAnswers) {
    const Shape& shape = GetParam();
    TempDir dir;
    // The fixed seed makes each run draw the same numbers, so the step named in a failure can be
    // reached again.
    std::mt19937 rng(20261223);
    const bool twoFields = shape.fields.size() == 2;
    // Records of an unkeyed table are told apart by a serial number.
    int serial = 0;
    auto randomRecord = [&]() -> Record {
        if (shape.key.empty()) return {Value(randomName(rng) + "#" + std::to_string(++serial))};
        if (!twoFields) return {Value(randomName(rng))};
        // Includes a blank category and pairs that differ in case alone, one of them an umlaut.
        const char* cats[] = {"", "P", "p", "H", "ä", "Ä"};
        std::string c = cats[rng() % std::size(cats)];
        return {c.empty() ? Value() : Value(c), Value(randomName(rng))};
    };
    auto file = makeTable(dir.path / "t.db", shape.fields, shape.key);
    auto c = Cursor::open(file);
    // A second handle on the same file, used to change the table behind the back of c.
    auto other = Cursor::open(file);
    ASSERT_TRUE(ok(c && other));
    for (int i = 0; i < 200; ++i) {
        if (!c->end()) c->home();
        (void)c->insertRecord(randomRecord());  // a key twin is refused: fine
    }
    // A copy with a name of its own, which lives as long as the oracle that refers to it.
    Structure s = c->structure();
    Oracle oracle(file, s);
    std::vector<Value> filter;

    for (int step = 0; step < 1200; ++step) {
        const int op = static_cast<int>(rng() % 14);
        // Read afresh at each step, because earlier steps may have changed the table or the
        // filter.
        std::vector<Record> all = oracle.all(filter);
        const long n = static_cast<long>(all.size());
        const long before = positionOf(all, c->record());
        const std::string where = std::string(shape.name) + " step " + std::to_string(step) + " op " +
                                  std::to_string(op) + " from " + std::to_string(before);
        // Starts as the old position, since a move that reports false must leave the cursor where
        // it was.
        long want = before;  // the position expected after the move
        switch (op) {
            case 0: EXPECT_EQ(c->home(), n > 0) << where; want = n ? 1 : 0; break;
            case 1: EXPECT_EQ(c->end(), n > 0) << where; want = n; break;
            case 2:
            case 3: {
                bool moved = c->next();
                // At the last record, or on no record, next() must report false.
                EXPECT_EQ(moved, before > 0 && before < n) << where;
                if (moved) want = before + 1;
                break;
            }
            case 4: {
                bool moved = c->prior();
                EXPECT_EQ(moved, before > 1) << where;
                if (moved) want = before - 1;
                break;
            }
            case 5:
            case 6: {
                // Draws from 0 to n + 2, so that 0 and the two numbers past the end are tried as
                // well.
                long to = static_cast<long>(rng() % (n + 3));
                bool moved = c->moveToRecNo(to);
                EXPECT_EQ(moved, to >= 1 && to <= n) << where << " to " << to;
                if (moved) want = to;
                break;
            }
            case 7: {
                long from = static_cast<long>(rng() % (n + 2));
                long count = static_cast<long>(rng() % 15);
                auto page = c->records(from, count).valueOr({});
                std::vector<Record> expect;
                // A start of 0 gives an empty page, not one that begins at record 1. A page is cut
                // off at the end of the table: with 10 records, 5 from number 8 are records 8, 9
                // and 10. Reading a page must not move the cursor, so want keeps its value.
                for (long r = std::max(from, 1L); from >= 1 && r < from + count && r <= n; ++r)
                    expect.push_back(all[r - 1]);
                ASSERT_EQ(page.size(), expect.size()) << where;
                for (std::size_t k = 0; k < page.size(); ++k) EXPECT_EQ(show(page[k]), show(expect[k])) << where;
                break;
            }
            case 8: {
                // A name that is there, one of another case, or one that is not.
                Record probe = n && rng() % 3 ? all[rng() % n] : randomRecord();
                // With two fields the search goes by the second one, which the table is not
                // primarily sorted by.
                const int f = twoFields ? 1 : 0;
                long found = 0;
                // The first match in table order counts, wherever the cursor stood before. The
                // comparison is exact, so "abc" does not find "ABC".
                for (long r = 1; r <= n && !found; ++r)
                    if (plainText(all[r - 1][f]) == plainText(probe[f])) found = r;
                EXPECT_EQ(c->locate(s.fields[f].name, probe[f]).value(), found > 0) << where;
                if (found) want = found;
                break;
            }
            case 9: {
                // The first one or two characters of a random name, followed by "..".
                const std::string pattern = host::SubStr(randomName(rng), 1, 1 + rng() % 2) + "..";
                const int f = twoFields ? 1 : 0;
                long found = 0;
                for (long r = 1; r <= n && !found; ++r)
                    if (matchesPattern(plainText(all[r - 1][f]), pattern, true)) found = r;
                EXPECT_EQ(c->locatePattern(s.fields[f].name, pattern).value(), found > 0) << where << " " << pattern;
                if (found) want = found;
                break;
            }
            case 10: {
                // Another handle writes: a record in, or the current one out.
                if (rng() % 2 || !other->moveTo(*c)) {
                    (void)other->insertRecord(randomRecord());
                } else {
                    (void)other->deleteRecord();
                }
                all = oracle.all(filter);
                // Records written ahead of it may have shifted c's record, so its number is looked
                // up again.
                long at = positionOf(all, c->record());
                if (at) {
                    want = at;
                } else {
                    // With its record gone, the cursor is expected at the same number, or at the
                    // new last one: after losing record 5 of 5 it is at 4.
                    want = all.empty() ? 0 : std::min<long>(before, static_cast<long>(all.size()));
                }
                break;
            }
            case 11: {
                // This cursor writes: an insert moves to the new record, a
                // delete to the one that took its place (or the new last).
                if (rng() % 3 == 0 && before) {
                    ASSERT_TRUE(c->deleteRecord()) << where;
                    all = oracle.all(filter);
                    // Deleting record 3 of 7 leaves the cursor at 3, on the former fourth;
                    // deleting 7 of 7 leaves it at 6, and deleting the sole record at 0.
                    want = std::min<long>(before, static_cast<long>(all.size()));
                } else {
                    Record r = randomRecord();
                    // Puts the new record inside the filter, as otherwise it would not appear in
                    // the oracle's filtered list.
                    if (!filter.empty()) r[0] = filter[0];
                    // A refused insert, such as a key twin, must leave the position as it was.
                    if (!c->insertRecord(r)) break;
                    all = oracle.all(filter);
                    want = positionOf(all, r);
                }
                break;
            }
            case 12:
                // Filters work on key fields, so unkeyed tables skip this; the others change their
                // filter in a quarter of the draws.
                if (!s.keyed() || rng() % 4) break;
                // Takes the category of a record now in view, or "P" when there is none. The other
                // branch clears the filter, which is the way back to the full table.
                filter = twoFields && rng() % 2 ? std::vector<Value>{all.empty() ? Value("P") : all[rng() % n][0]}
                                                : std::vector<Value>{};
                ASSERT_TRUE(ok(c->setFilter(filter)));
                all = oracle.all(filter);
                // Setting a filter puts the cursor on the first record of the new view.
                want = all.empty() ? 0 : 1;
                break;
            case 13: {
                // An update: a keyed one moves the record to its new place.
                if (!before) break;
                Record r = *c->record();
                // Changes the last field alone. In the two-field table the category stays, and so
                // the record remains within the filter.
                r.back() = randomRecord().back();
                if (!c->updateRecord(r)) break;
                all = oracle.all(filter);
                want = positionOf(all, r);
                break;
            }
        }
        const long count = static_cast<long>(all.size());
        // These stop the test at the first difference, since the steps after it would start from a
        // wrong position.
        ASSERT_EQ(c->nRecords(), count) << where;
        ASSERT_EQ(c->recNo(), want) << where << " on " << show(c->record());
        if (want) {
            ASSERT_EQ(show(c->record()), show(all[want - 1])) << where;
        }
    }
}

// The shape's name becomes part of the test's name, so it has to be made of characters that gtest
// allows there.
INSTANTIATE_TEST_SUITE_P(Shapes, CursorEquivalence,
                         ::testing::Values(Shape{"keyed", {{"Name", {'A', 20}}}, {"Name"}},
                                           Shape{"unkeyed", {{"Name", {'A', 20}}}, {}},
                                           Shape{"twoFieldKey",
                                                 {{"Category", {'A', 1}}, {"Value", {'A', 20}}},
                                                 {"Category", "Value"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A table large enough that a jump lands far from every known place: the
// moves go by the shared positions, which the cursor's own writes patch and
// another handle's writes make anew.
TEST(CursorEquivalence, FarJumpsAndFoundRecordsOnALargeTable) {
    TempDir dir;
    std::mt19937 rng(7);
    const auto folder = dir.path / "files";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 2500; ++i) {
        // The running number keeps the 2500 names distinct, while the random part still brings in
        // case twins and umlauts.
        const std::string name = randomName(rng) + "_" + std::to_string(i);
        int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    Aliases aliases;
    aliases.setBase(dir.path);
    aliases.addAlias("t", "Standard", dir.path.string());
    HostNames names(aliases);
    const auto file = makeTable(dir.path / "fselect.db", {{"Name", {'A', 40}}}, {"Name"});
    // The table is filled from the folder listing through the alias t, and not by the cursor under
    // test.
    ASSERT_TRUE(ok(enumFileList(names, ":t:files\\*", ":t:fselect")));
    auto c = Cursor::open(file);
    auto other = Cursor::open(file);
    ASSERT_TRUE(ok(c && other));
    Oracle oracle(file, c->structure());
    for (int step = 0; step < 300; ++step) {
        std::vector<Record> all = oracle.all({});
        // A step removes one record at most, so 300 steps cannot empty a table of 2500, and the
        // draws modulo n stay valid.
        const long n = static_cast<long>(all.size());
        const std::string where = "step " + std::to_string(step);
        long want = 0;
        switch (rng() % 6) {
            case 0:
            case 1: {
                want = 1 + static_cast<long>(rng() % n);
                ASSERT_TRUE(c->moveToRecNo(want)) << where;
                break;
            }
            case 2: {
                const long from = 1 + static_cast<long>(rng() % n);
                auto page = c->records(from, 12).valueOr({});
                // Twelve records, or fewer near the end: from n - 3 there are 4.
                ASSERT_EQ(page.size(), static_cast<std::size_t>(std::min(12L, n - from + 1))) << where;
                for (std::size_t k = 0; k < page.size(); ++k) ASSERT_EQ(show(page[k]), show(all[from - 1 + k]));
                want = positionOf(all, c->record());
                break;
            }
            case 3: {
                const std::string pattern = host::SubStr(randomName(rng), 1, 2) + "..";
                long found = 0;
                for (long r = 1; r <= n && !found; ++r)
                    if (matchesPattern(plainText(all[r - 1][0]), pattern, true)) found = r;
                const long before = c->recNo();
                ASSERT_EQ(c->locatePattern("Name", pattern).value(), found > 0) << where;
                // A pattern that finds nothing leaves the cursor in place.
                want = found ? found : before;
                break;
            }
            case 4: {
                // This cursor writes (the shared positions are patched).
                if (rng() % 2) {
                    // The "+" and the step number make the name new to the table, so this insert
                    // may not be refused as a key twin.
                    const Record r{Value(randomName(rng) + "+" + std::to_string(step))};
                    ASSERT_TRUE(c->insertRecord(r)) << where;
                    want = positionOf(oracle.all({}), r);
                } else {
                    const long at = c->recNo();
                    ASSERT_TRUE(c->deleteRecord()) << where;
                    // n is the count before the delete, which makes n - 1 the number of the new
                    // last record.
                    want = std::min(at, n - 1);
                }
                break;
            }
            case 5: {
                // Another handle writes (the positions are made anew).
                ASSERT_TRUE(other->moveToRecNo(1 + static_cast<long>(rng() % n)) && other->deleteRecord());
                auto now = oracle.all({});
                // c itself has not moved, but its record's number drops by one when the deleted
                // record stood ahead of it.
                const long at = positionOf(now, c->record());
                want = at;
                break;
            }
        }
        // Read again, because the list from the start of the step is out of date after a write.
        all = oracle.all({});
        ASSERT_EQ(c->nRecords(), static_cast<long>(all.size())) << where;
        ASSERT_EQ(c->recNo(), want) << where;
        ASSERT_EQ(show(c->record()), show(all[want - 1])) << where;
    }
}

}  // namespace
}  // namespace host::data
