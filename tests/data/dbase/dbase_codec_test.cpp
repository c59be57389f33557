// The dBASE codec on its own: code pages, field values both ways, headers
// that are not dBASE or are cut short, and writes that must be refused or
// must survive a kill.
#include "host/data/dbase/dbf_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace host::data::dbase {
namespace {

namespace fs = std::filesystem;

// The widths add up to 53 bytes, 54 with the deleted flag in front. Tests below patch PRICE at 12
// and OK at 24 bytes into the fields, and count seven descriptors in the header, so a change here
// must be carried over to them.
std::vector<DbfField> priceFields() {
    return {{"NAME", 'C', 12, 0}, {"PRICE", 'N', 8, 2}, {"QTY", 'N', 4, 0},  {"OK", 'L', 1, 0},
            {"DAY", 'D', 8, 0},   {"RATE", 'F', 10, 3}, {"NOTE", 'M', 10, 0}};
}

// Runs both ways, from stored bytes to UTF-8 and back to the same bytes. The pages differ where it
// matters: 0x80 is the euro sign in cp1252, and Latin1 has no euro sign at all.
TEST(DbaseCodePage, DecodesAndEncodesEachPage) {
    struct Case {
        CodePage cp;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {CodePage::Cp437, "\x81\x84\x94\xE1", "\xC3\xBC\xC3\xA4\xC3\xB6\xC3\x9F"},   // üäöß
        {CodePage::Cp850, "\x9A\x8E\x99\xE1", "\xC3\x9C\xC3\x84\xC3\x96\xC3\x9F"},   // ÜÄÖß
        {CodePage::Cp1252, "\x80 \xFC", "\xE2\x82\xAC \xC3\xBC"},                     // € ü
        {CodePage::Latin1, "\xA4\xFC", "\xC2\xA4\xC3\xBC"},                           // ¤ ü
        {CodePage::Utf8, "\xC3\xBC", "\xC3\xBC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codePageName(c.cp));
        EXPECT_EQ(decode(c.cp, c.bytes), c.text);
        auto back = encode(c.cp, c.text);
        ASSERT_TRUE(back) << back.reason();
        EXPECT_EQ(*back, c.bytes);
    }
}

TEST(DbaseCodePage, RefusesWhatThePageCannotHold) {
    auto r = encode(CodePage::Cp437, "Preis \xE2\x82\xAC");  // the euro sign is not in cp437
    ASSERT_FALSE(r);
    // The reason has to name both the character and the page, so that a user can tell what to
    // change in the text.
    EXPECT_NE(r.reason().find("\xE2\x82\xAC"), std::string::npos);
    EXPECT_NE(r.reason().find("cp437"), std::string::npos);
    EXPECT_FALSE(encode(CodePage::Latin1, "\xE2\x82\xAC"));
    // Widths count bytes: in UTF-8 "ü" takes two of them.
    EXPECT_EQ(fitToBytes(CodePage::Utf8, "a\xC3\xBC\xC3\xBC", 4), "a\xC3\xBC");
    // In cp1252 each of these characters is one byte, so two fit. The text handed back is still
    // UTF-8; the width is counted in the page's bytes.
    EXPECT_EQ(fitToBytes(CodePage::Cp1252, "a\xC3\xBC\xC3\xBC", 2), "a\xC3\xBC");
}

TEST(DbaseCodePage, NamesFromCpgAndDriver) {
    // The line end after the name is not part of it, and several spellings lead to a page. A name
    // that is not known gives no page instead of a guess.
    EXPECT_EQ(codePageFromCpg("UTF-8\r\n"), CodePage::Utf8);
    EXPECT_EQ(codePageFromCpg("ANSI 1252"), CodePage::Cp1252);
    EXPECT_EQ(codePageFromCpg("ISO-8859-1"), CodePage::Latin1);
    EXPECT_EQ(codePageFromCpg("cp850"), CodePage::Cp850);
    EXPECT_FALSE(codePageFromCpg("KOI8-R"));
    EXPECT_EQ(codePageFromDriver(0x01), CodePage::Cp437);
    EXPECT_EQ(codePageFromDriver(0x57), CodePage::Cp1252);
    // Neither byte gives a page here, but opening a table treats them differently: 0 falls back to
    // cp1252 and 0x64 is refused, as the last test shows.
    EXPECT_FALSE(codePageFromDriver(0x00));
    EXPECT_FALSE(codePageFromDriver(0x64));
}

// What cannot be read as the field's type comes back as the stored text, so nothing is lost or
// altered: asterisks in a number field, a day that does not exist, and a 20-digit number, which a
// double could not hold exactly.
TEST(DbaseField, DecodesStoredBytes) {
    const DbfField c{"C", 'C', 6}, n{"N", 'N', 8, 2}, wide{"W", 'N', 20, 0}, l{"L", 'L', 1}, d{"D", 'D', 8};
    struct Case {
        const DbfField* f;
        std::string bytes;
        Value want;
    };
    const Case cases[] = {
        {&c, "ab    ", Value("ab")},
        {&c, "      ", Value::blank()},
        {&n, "   12.50", Value(12.5)},
        {&n, "  -0.25 ", Value(-0.25)},
        {&n, "        ", Value::blank()},
        {&n, "  ******", Value("******")},
        {&wide, "12345678901234567890", Value("12345678901234567890")},
        {&l, "T", Value(true)}, {&l, "y", Value(true)}, {&l, "F", Value(false)}, {&l, "n", Value(false)},
        {&l, "?", Value::blank()}, {&l, " ", Value::blank()},
        {&d, "20240229", Value(Date{2024, 2, 29})},
        {&d, "00000000", Value::blank()},
        {&d, "        ", Value::blank()},
        {&d, "20230229", Value("20230229")},  // no such day: shown as stored
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bytes);
        EXPECT_EQ(decodeField(*k.f, CodePage::Cp1252, k.bytes), k.want);
    }
}

TEST(DbaseField, EncodesOrRefusesNamingTheField) {
    const DbfField c{"NAME", 'C', 4}, n{"PRICE", 'N', 6, 2}, l{"OK", 'L', 1}, d{"DAY", 'D', 8};
    // "Mü" is two bytes in cp1252, and spaces on the right fill the width of 4.
    EXPECT_EQ(*encodeField(c, CodePage::Cp1252, Value("M\xC3\xBC")), "M\xFC  ");
    // Numbers are rounded to the field's decimals and set to the right: 3.14159 becomes "3.14"
    // with two spaces before it, and the small integer 7 gets its two decimals as well.
    EXPECT_EQ(*encodeField(n, CodePage::Cp1252, Value(3.14159)), "  3.14");
    EXPECT_EQ(*encodeField(n, CodePage::Cp1252, Value(SmallInt(7))), "  7.00");
    EXPECT_EQ(*encodeField(l, CodePage::Cp1252, Value::blank()), "?");
    EXPECT_EQ(*encodeField(d, CodePage::Cp1252, Value(Date{1999, 12, 31})), "19991231");

    // One byte for "M" and two for each "ü" make 5, one more than the field has. It is refused,
    // not cut, and the reason gives the field and its width.
    auto tooLong = encodeField(c, CodePage::Utf8, Value("M\xC3\xBC\xC3\xBC"));  // 5 bytes in UTF-8
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.reason().find("NAME"), std::string::npos);
    EXPECT_NE(tooLong.reason().find("4 bytes"), std::string::npos);
    // With two decimals this is "1234.50", 7 characters for a width of 6. Dropping a digit would
    // store another number, so the write is refused.
    auto tooWide = encodeField(n, CodePage::Cp1252, Value(1234.5));
    ASSERT_FALSE(tooWide);
    EXPECT_NE(tooWide.reason().find("PRICE"), std::string::npos);
    EXPECT_NE(tooWide.reason().find("width 6"), std::string::npos);
    EXPECT_FALSE(encodeField(c, CodePage::Cp437, Value("\xE2\x82\xAC")));
    EXPECT_FALSE(encodeField(d, CodePage::Cp1252, Value("tomorrow")));
}

// googletest makes a new fixture object for each test, so each gets its own directory. dir has to
// stay declared before file, whose initializer uses its path.
struct DbaseFileTest : ::testing::Test {
    TempDir dir{"dbase"};
    fs::path file = dir.path / "prices.dbf";

    DbfFile make(CodePage cp = CodePage::Cp1252) {
        auto f = DbfFile::create(file, priceFields(), cp);
        EXPECT_TRUE(f) << (f ? "" : f.reason());
        f->setSync(false);
        return std::move(*f);
    }
};

TEST_F(DbaseFileTest, RecordsRoundTripWithMemoAndDeletedFlag) {
    auto f = make();
    // The numbers fit the decimals of their fields, 4.5 in two places and 0.125 in three, so the
    // record read back can be compared for equality.
    const Record a{Value("K\xC3\xA4se"), Value(4.5), Value(12.0), Value(true), Value(Date{2024, 5, 17}), Value(0.125),
                   Value("first line\nsecond line")};
    const Record b{Value("Brot"), Value::blank(), Value::blank(), Value::blank(), Value::blank(), Value::blank(),
                   Value::blank()};
    ASSERT_EQ(*f.append(a), 0u);
    ASSERT_EQ(*f.append(b), 1u);
    // Deleting sets a flag and removes nothing: the count below is still 2 and record 0 still
    // reads in full.
    ASSERT_TRUE(f.setDeleted(0, true));

    auto again = DbfFile::open(file);
    ASSERT_TRUE(again) << again.reason();
    EXPECT_EQ(again->recordCount(), 2u);
    EXPECT_EQ(*again->read(0), a);
    EXPECT_EQ(*again->read(1), b);
    EXPECT_TRUE(*again->isDeleted(0));
    EXPECT_FALSE(*again->isDeleted(1));

    // A changed memo goes to new blocks; the old text stays readable where it was.
    Record a2 = a;
    a2[6] = Value("changed");
    ASSERT_TRUE(again->write(0, a2));
    EXPECT_EQ(*again->read(0), a2);
    EXPECT_TRUE(*again->isDeleted(0));  // writing keeps the flag

    // Packing is what takes the flagged record out, so b moves from number 1 to 0. The working
    // file beside the table must be gone afterwards.
    ASSERT_TRUE(again->pack());
    EXPECT_EQ(again->recordCount(), 1u);
    EXPECT_EQ(*again->read(0), b);
    EXPECT_FALSE(fs::exists(fs::path(file) += ".pack~"));

    ASSERT_TRUE(again->empty());
    EXPECT_EQ(again->recordCount(), 0u);
    // Opened again to show that the file itself was emptied, not just the handle's count, and that
    // the field definitions survive.
    auto emptied = DbfFile::open(file);
    ASSERT_TRUE(emptied);
    EXPECT_EQ(emptied->recordCount(), 0u);
    EXPECT_EQ(emptied->fields().size(), priceFields().size());
}

TEST_F(DbaseFileTest, AnUnchangedValueKeepsItsBytes) {
    auto f = make();
    const Record a{Value("x"), Value(1.0), Value(1.0), Value(true), Value::blank(), Value::blank(), Value::blank()};
    ASSERT_TRUE(f.append(a));
    // Another program stored more decimals than the field gives, and "Y".
    std::string bytes = readBytes(file);
    const std::size_t rec = 32 + 7 * 32 + 1;  // the first record, after the header
    // The 1 skips the deleted flag at the start of the record, and 12 is the width of NAME, so
    // this is PRICE. OK follows after 12 + 8 + 4 = 24 bytes.
    bytes.replace(rec + 1 + 12, 8, "  1.2345");
    bytes.replace(rec + 1 + 24, 1, "Y");
    writeBytes(file, bytes);
    auto g = DbfFile::open(file);
    ASSERT_TRUE(g);
    g->setSync(false);
    Record r = *g->read(0);
    EXPECT_EQ(r[1], Value(1.2345));
    r[0] = Value("changed");
    // Encoding 1.2345 anew for a field with two decimals would give 1.23. A write must therefore
    // leave the bytes of a field alone when its value has not changed, and replace NAME here and
    // nothing else.
    ASSERT_TRUE(g->write(0, r));
    const std::string after = readBytes(file);
    EXPECT_EQ(after.substr(rec + 1 + 12, 8), "  1.2345");
    EXPECT_EQ(after.substr(rec + 1 + 24, 1), "Y");
    EXPECT_EQ(after.substr(rec + 1, 7), "changed");
}

TEST_F(DbaseFileTest, RefusedWritesChangeNoByte) {
    auto f = make(CodePage::Cp437);
    const Record a{Value("ok"), Value(1.0), Value(1.0), Value(true), Value::blank(), Value::blank(), Value("memo")};
    ASSERT_TRUE(f.append(a));
    // Memo text is kept in prices.dbt beside the table, so both files are compared to show that a
    // refused write left nothing in either.
    const std::string before = readBytes(file), memoBefore = readBytes(dir.path / "prices.dbt");

    Record euro = a;
    euro[0] = Value("\xE2\x82\xAC");
    Record wide = a;
    // With two decimals this needs 9 characters, one more than PRICE has.
    wide[1] = Value(123456.0);
    Record memoEuro = a;
    memoEuro[6] = Value("\xE2\x82\xAC");  // refused before any memo block is written
    for (const Record& bad : {euro, wide, memoEuro}) {
        EXPECT_FALSE(f.write(0, bad));
        EXPECT_FALSE(f.append(bad));
    }
    // One value for seven fields: a record must have a value for each field, so this is refused
    // too.
    EXPECT_FALSE(f.write(0, Record{Value("short")}));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(readBytes(dir.path / "prices.dbt"), memoBefore);
}

TEST_F(DbaseFileTest, NotDbaseOrTruncatedFailsWithReasonAndIsLeftAlone) {
    {
        // The block closes the table before its bytes are taken as the sound original that the
        // cases below damage.
        auto f = make();
        ASSERT_TRUE(f.append({Value("a"), Value(1.0), Value(1.0), Value(true), Value::blank(), Value::blank(), Value::blank()}));
        ASSERT_TRUE(f.append({Value("b"), Value(2.0), Value(2.0), Value(false), Value::blank(), Value::blank(), Value::blank()}));
    }
    const std::string good = readBytes(file);
    struct Case {
        std::string name, bytes, reason;
    };
    // The header is 32 bytes, seven descriptors of 32 and an end byte, 257 in all, so cutting at
    // 100 falls among the descriptors, while taking 40 off the end cuts into the second record.
    // Byte 32 + 16 is the width of the first field, and byte 32 + 7 * 32 the mark that ends the
    // descriptors.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"text", "hello, world\n", "not a dBASE"},
        {"sqlite", std::string("SQLite format 3\0", 16) + std::string(200, '\0'), "not a dBASE"},
        {"cut in header", good.substr(0, 100), "truncated"},
        {"cut in records", good.substr(0, good.size() - 40), "truncated"},
        {"bad field width", [&] { std::string b = good; b[32 + 16] = 0; return b; }(), "damaged"},
        {"no end of fields", [&] { std::string b = good; b[32 + 7 * 32] = 'X'; return b; }(), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir.path / "bad.dbf";
        writeBytes(p, c.bytes);
        auto f = DbfFile::open(p);
        ASSERT_FALSE(f);
        EXPECT_NE(f.reason().find(c.reason), std::string::npos) << f.reason();
        // A failed open must not repair or shorten the file; it is left byte for byte as it was
        // found.
        EXPECT_EQ(readBytes(p), c.bytes);
        // Creating over a file that is not a table refuses too.
        if (c.name == "text") {
            EXPECT_FALSE(DbfFile::create(p, priceFields()));
        }
        EXPECT_EQ(readBytes(p), c.bytes);
    }
    // The table has a memo field, so it does not open without its memo file, and the reason says
    // which file is missing.
    fs::remove(dir.path / "prices.dbt");
    auto noMemo = DbfFile::open(file);
    ASSERT_FALSE(noMemo);
    EXPECT_NE(noMemo.reason().find("prices.dbt is missing"), std::string::npos);
}

TEST_F(DbaseFileTest, KillBetweenRecordAndHeaderLeavesTheOldTable) {
    auto f = make();
    const Record a{Value("a"), Value(1.0), Value(1.0), Value(true), Value::blank(), Value::blank(), Value::blank()};
    ASSERT_TRUE(f.append(a));
    const std::string before = readBytes(file);
    ASSERT_TRUE(f.append(a));
    // What an append leaves when killed after its record and before its
    // header: the new record's bytes at the end, the old count in the header.
    std::string killed = readBytes(file);
    // The first 8 bytes of a dBASE header end with the record count in bytes 4 to 7. Putting the
    // old ones back makes the header say 1 again while the second record's bytes stay in the file.
    killed.replace(0, 8, before.substr(0, 8));
    writeBytes(file, killed);
    auto g = DbfFile::open(file);
    ASSERT_TRUE(g) << g.reason();
    // The header's count decides, not the length of the file. Bytes beyond the counted records are
    // ignored, whereas too few bytes are an error, as the truncated cases show.
    EXPECT_EQ(g->recordCount(), 1u);
    EXPECT_EQ(*g->read(0), a);
    // The next append goes where the lost one was.
    g->setSync(false);
    // Numbers start at 0, so 1 is the place of the record that was never counted; its bytes are
    // overwritten.
    EXPECT_EQ(*g->append(a), 1u);
}

TEST_F(DbaseFileTest, ReadsTheCodePageFromCpgThenDriverThenCp1252) {
    auto f = make(CodePage::Cp850);
    ASSERT_TRUE(f.append({Value("\xC3\x9C"), Value::blank(), Value::blank(), Value::blank(), Value::blank(),
                          Value::blank(), Value::blank()}));
    std::string bytes = readBytes(file);
    // Byte 29 of the header holds the language driver, which create() sets from the code page it
    // is given.
    EXPECT_EQ(bytes[29], '\x02');
    EXPECT_EQ(DbfFile::open(file)->codePage(), CodePage::Cp850);
    // The .CPG file outranks the driver byte, which still says cp850, and it is found although its
    // name is in capitals and the table's is not.
    writeBytes(dir.path / "PRICES.CPG", "UTF-8");
    EXPECT_EQ(DbfFile::open(file)->codePage(), CodePage::Utf8);
    fs::remove(dir.path / "PRICES.CPG");
    // With the .CPG file gone and no driver set, nothing names a page, and cp1252 is taken.
    bytes[29] = 0;
    writeBytes(file, bytes);
    auto plain = DbfFile::open(file);
    EXPECT_EQ(plain->codePage(), CodePage::Cp1252);
    EXPECT_EQ(ownSideFiles(file), std::vector<fs::path>{dir.path / "prices.dbt"});
    bytes[29] = 0x64;  // a driver the host cannot read
    writeBytes(file, bytes);
    // A driver that is set but unknown is not treated like none: falling back to cp1252 could show
    // wrong characters, so the table does not open.
    EXPECT_FALSE(DbfFile::open(file));
}

}  // namespace
}  // namespace host::data::dbase
