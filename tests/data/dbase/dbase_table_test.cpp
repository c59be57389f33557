// dBASE files through the host's table interface: structure, order, seeking,
// writes and their refusals, change stamps, the table operations, TCursor,
// query by example and deleting with the side files.
#include "host/data/dbase/dbase_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host/data/aliases.h"
#include "host/data/edit_buffer.h"
#include "host/data/filesystem.h"
#include "host/data/tcursor.h"
#include "tests/support/result_check.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace host::data {
namespace {

namespace fs = std::filesystem;
using dbase::CodePage;
using dbase::DbfField;
using dbase::DbfFile;

// A price list: four records, the third deleted.
struct DbaseTableTest : ::testing::Test {
    TempDir dir{"dbase-table"};
    fs::path file = dir.path / "preise.dbf";

    // Record i gets the price 1.5 * (i + 1), DA true for even i and the date January i + 1. With
    // index 2 deleted, a table shows Käse 1.5, Brot 3.0 and Öl 6.0, and only Käse has DA true.
    // Only the first record has memo text; without `memo` there is no field 5 at all.
    void make(CodePage cp = CodePage::Cp1252, bool memo = true) {
        std::vector<DbfField> fields{{"ARTIKEL", 'C', 10, 0}, {"PREIS", 'N', 7, 2}, {"DA", 'L', 1, 0},
                                     {"AB", 'D', 8, 0},       {"EAN", 'N', 18, 0}};
        if (memo) fields.push_back({"NOTIZ", 'M', 10, 0});
        auto f = DbfFile::create(file, fields, cp);
        ASSERT_TRUE(f) << f.reason();
        f->setSync(false);
        const char* names[] = {"K\xC3\xA4se", "Brot", "Milch", "\xC3\x96l"};
        for (int i = 0; i < 4; ++i) {
            Record r{Value(names[i]), Value(1.5 * (i + 1)), Value(i % 2 == 0), Value(Date{2024, 1, i + 1}),
                     Value::blank()};
            if (memo) r.push_back(i == 0 ? Value("frisch") : Value::blank());
            ASSERT_TRUE(f->append(r));
        }
        ASSERT_TRUE(f->setDeleted(2, true));
    }

    // A failed open is recorded with its reason and gives null, so each test has to check the
    // pointer before it uses it.
    std::unique_ptr<TableAccess> open() {
        auto t = openTable(file);
        EXPECT_TRUE(t) << (t ? "" : t.reason());
        return t ? std::move(t.value()) : nullptr;
    }

    // Reads positions 1 to nRecords(), which leave out deleted records. A failed read gives an
    // empty list, so a comparison with the expected names fails.
    static std::vector<std::string> names(TableAccess& t) {
        std::vector<std::string> out;
        for (auto& r : t.records(1, t.nRecords()).valueOr({})) out.push_back(plainText(r[0]));
        return out;
    }
};

TEST_F(DbaseTableTest, OpensWithItsStructureInFileOrderWithoutDeletedRecords) {
    make();
    auto t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind(), TableKind::Dbase);
    std::vector<std::string> types;
    for (auto& f : t->structure().fields) types.push_back(f.name + " " + f.type.text());
    // EAN, a number 18 digits wide, comes up as the text type A18, since a double cannot hold
    // every number of 18 digits exactly.
    EXPECT_EQ(types, (std::vector<std::string>{"ARTIKEL A10", "PREIS N", "DA L", "AB D", "EAN A18", "NOTIZ M"}));
    EXPECT_EQ(t->structure().fields[1].type.decimals, 2) << "PREIS is shown with the decimals of its file";
    EXPECT_FALSE(t->structure().keyed());
    EXPECT_EQ(names(*t), (std::vector<std::string>{"K\xC3\xA4se", "Brot", "\xC3\x96l"}));
    // Positions count only the records shown: position 3 is the fourth record of the file, with
    // the price 1.5 * 4 = 6.0.
    ASSERT_TRUE(t->moveToRecNo(3));
    EXPECT_EQ(t->record()->at(1), Value(6.0));
    // The field name is found whatever its case, and the pattern "k.." below likewise matches
    // "Käse".
    EXPECT_TRUE(t->locate("artikel", Value("Brot")).value());
    EXPECT_EQ(t->recNo(), 2);
    EXPECT_TRUE(t->locatePattern("ARTIKEL", "k..").value());
    EXPECT_EQ(t->recNo(), 1);
    EXPECT_FALSE(t->locate("ARTIKEL", Value("Milch")).value());  // deleted: not seen
    // A search that finds nothing is a value of false, not a failure, and leaves the cursor where
    // it was; the memo read next is still that of Käse.
    EXPECT_EQ(t->recNo(), 1);
    EXPECT_EQ(t->record()->at(5), Value("frisch"));
    // The wide number field is shown as stored and may only be read.
    EXPECT_TRUE(t->readOnlyReason(4));
    EXPECT_FALSE(t->readOnlyReason(0));
    // Filtering and indexing both have to be refused on this table, which has no key.
    EXPECT_FALSE(t->setFilter({Value("x")}));
    EXPECT_FALSE(t->index({"ARTIKEL"}));
}

TEST_F(DbaseTableTest, WritesMoveTheStampAndOtherHandlesSeeThem) {
    make();
    auto t = open();
    auto other = open();
    ASSERT_TRUE(t && other);
    // Puts the second handle on Öl, position 3, so that the checks after the delete can tell
    // whether it keeps to its record or to its position.
    other->end();
    const unsigned long before = other->changeStamp();

    ASSERT_TRUE(t->moveToRecNo(2));
    Record r = *t->record();
    r[0] = Value("Brötchen");
    // This record's memo was blank, so the update also has to store a memo where there was none.
    r[5] = Value("neu im Sortiment");
    ASSERT_TRUE(t->updateRecord(r));
    EXPECT_GT(other->changeStamp(), before);
    EXPECT_EQ(names(*other)[1], "Br\xC3\xB6tchen");

    // A new record goes to the end of the file; deleting only flags it.
    ASSERT_TRUE(t->home());
    ASSERT_TRUE(t->insertRecord({Value("Wein"), Value(9.99), Value(true), Value::blank(), Value::blank(), Value::blank()}));
    // The insert was made from position 1, yet the cursor ends up on the new record: Käse,
    // Brötchen, Öl, Wein.
    EXPECT_EQ(t->recNo(), 4);
    EXPECT_EQ(other->nRecords(), 4);
    ASSERT_TRUE(t->home());
    ASSERT_TRUE(t->deleteRecord());
    // After the delete the cursor stands on the record that followed, which has moved up to
    // position 1.
    EXPECT_EQ(plainText(t->record()->at(0)), "Br\xC3\xB6tchen");
    EXPECT_EQ(names(*other), (std::vector<std::string>{"Br\xC3\xB6tchen", "\xC3\x96l", "Wein"}));
    EXPECT_EQ(plainText(other->record()->at(0)), "\xC3\x96l");  // it stays on its record
    EXPECT_EQ(other->recNo(), 2);
    // Four records from make() and the inserted one are still in the file; Milch and Käse are only
    // flagged as deleted.
    EXPECT_EQ(DbfFile::open(file)->recordCount(), 5u);

    ASSERT_TRUE(t->pack());
    // Packing drops the two flagged records, 5 - 2 = 3. The other handle, opened before, must
    // still read the right names from the rewritten file.
    EXPECT_EQ(DbfFile::open(file)->recordCount(), 3u);
    EXPECT_EQ(names(*other), (std::vector<std::string>{"Br\xC3\xB6tchen", "\xC3\x96l", "Wein"}));

    ASSERT_TRUE(t->empty());
    EXPECT_EQ(other->nRecords(), 0);
    EXPECT_FALSE(other->hasRecord());
}

TEST_F(DbaseTableTest, RefusesWhatTheFileCannotHoldAndWritesNothing) {
    make(CodePage::Cp437);
    auto t = open();
    ASSERT_TRUE(t && t->home());
    const std::string bytes = readBytes(file);
    // `field` counts from zero, and `reason` is a part of the expected message, not the whole of
    // it.
    struct Case {
        int field;
        Value v;
        std::string reason;
    };
    // "Schokoladen" has 11 letters for a field of 10 bytes. 12345.5 with two decimals is
    // "12345.50", 8 characters for a width of 7.
    const Case cases[] = {
        {0, Value("Preis \xE2\x82\xAC"), "cannot be written in cp437"},  // no euro sign in cp437
        {0, Value("Schokoladen"), "ARTIKEL (10 bytes"},
        {1, Value(12345.5), "PREIS (width 7, 2 decimals)"},
        {4, Value("1"), "read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case starts from the record as stored and changes a single field, so that field
        // alone can be the cause of the refusal.
        Record r = *t->record();
        r[static_cast<std::size_t>(c.field)] = c.v;
        auto w = t->updateRecord(r);
        ASSERT_FALSE(w);
        EXPECT_NE(w.reason().find(c.reason), std::string::npos) << w.reason();
        EXPECT_FALSE(t->insertRecord(r));
    }
    // The whole file is compared, so a refused insert may not have touched even the record count
    // in the header.
    EXPECT_EQ(readBytes(file), bytes);
}

// Another program cuts the file short under an open table: every read and
// every write says so, and no write lands in what is left of the file.
TEST_F(DbaseTableTest, AFileCutShortUnderItFailsEveryReadAndWriteAndIsNotWritten) {
    make(CodePage::Cp1252, false);
    auto t = open();
    ASSERT_TRUE(t && t->home());
    // Read before the cut, since the record could not be had afterwards and the update and insert
    // below need one.
    const Record first = *t->record();
    const std::string whole = readBytes(file);
    // A record here takes 1 + 10 + 7 + 1 + 8 + 18 = 45 bytes, flag included. Losing 40 bytes
    // leaves the last one incomplete while the header still counts four.
    fs::resize_file(file, whole.size() - 40);
    const std::string cut = readBytes(file);

    auto rows = t->records(1, 10);
    ASSERT_FALSE(rows);
    EXPECT_NE(rows.reason().find("truncated"), std::string::npos) << rows.reason();
    // Brot lies in the part of the file that is left, but the searches must fail all the same and
    // not answer from a damaged table.
    for (auto found : {t->locate("ARTIKEL", Value("Brot")), t->locatePattern("ARTIKEL", "B..")}) {
        ASSERT_FALSE(found);
        EXPECT_NE(found.reason().find("truncated"), std::string::npos) << found.reason();
    }
    // The three writes run here, in this order, while the array is filled; the loop only looks at
    // their results.
    const std::pair<const char*, Result<>> writes[] = {
        {"update", t->updateRecord(first)}, {"insert", t->insertRecord(first)}, {"delete", t->deleteRecord()}};
    for (const auto& [what, w] : writes) {
        ASSERT_FALSE(w) << what;
        EXPECT_NE(w.reason().find("truncated"), std::string::npos) << what << ": " << w.reason();
    }
    EXPECT_EQ(readBytes(file), cut);
}

TEST_F(DbaseTableTest, TypingStopsAtTheFieldsWidthInBytes) {
    make(CodePage::Utf8);
    auto t = open();
    ASSERT_TRUE(t);
    // Eight letters, two of them ä with two bytes each in UTF-8. The next text has nine letters
    // and would fit if characters were counted, but its 11 bytes do not.
    EXPECT_TRUE(t->textFits(0, "K\xC3\xA4sek\xC3\xA4se"));          // 10 bytes
    EXPECT_FALSE(t->textFits(0, "K\xC3\xA4sek\xC3\xA4sex"));        // 11
    EXPECT_TRUE(DbfFile::open(file)->codePage() == CodePage::Utf8);  // from its .cpg
}

TEST_F(DbaseTableTest, TCursorScansAndEdits) {
    make();
    TCursor tc;
    ASSERT_TRUE(ok(tc.open(file)));
    ASSERT_TRUE(tc.edit());
    // Milch has DA true as well but is deleted, so the scan changes the price of Käse only. The
    // price is given as text and has to be stored as the number 0.5.
    tc.scan([&](TCursor& c) {
        if (c.field("DA") == Value(true)) {
            EXPECT_TRUE(ok(c.setField("PREIS", Value("0.5"))));
        }
        return true;
    });
    auto posted = tc.endEdit();
    ASSERT_TRUE(posted) << posted.reason();
    ASSERT_TRUE(tc.edit());
    EXPECT_NE(host::reasonOf(tc.setField("EAN", Value("1"))).find("read-only"), std::string::npos);
    // A new handle reads the prices, so they come from the file and not from the cursor that
    // changed them.
    auto t = open();
    std::vector<Value> prices;
    for (auto& r : t->records(1, 10).valueOr({})) prices.push_back(r[1]);
    EXPECT_EQ(prices, (std::vector<Value>{Value(0.5), Value(3.0), Value(6.0)}));
}

TEST_F(DbaseTableTest, CreateMakesADbaseIIIFileAndDeleteTakesItsOwnSideFiles) {
    ASSERT_TRUE(createTable(file, {{"Name", {'A', 20}}, {"Menge", {'S', 0}}, {"Tag", {'D', 0}}}));
    // The byte 03 marks a dBASE III file without memos.
    EXPECT_EQ(readBytes(file)[0], '\x03');
    // dBASE III has no field type for a time of day, so the table is refused; the structure
    // checked next shows that the first file is still in place.
    EXPECT_FALSE(createTable(file, {{"Zeit", {'T', 0}}}));
    auto t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->structure().fields[1].type.text(), "N");

    Aliases aliases;
    aliases.setBase(dir.path);
    aliases.addAlias("db", "Standard", dir.path.string());
    HostNames hostNames(aliases);
    // Nothing is listed as in use, so the deletes below are not held up on that account.
    FilesInUse none;
    // No memo in its header: a .dbt of the same name is not its own and stays.
    std::ofstream(dir.path / "preise.dbt") << "x";
    std::ofstream(dir.path / "preise.cpg") << "1252";
    // Lets go of the table's handle before its file is deleted.
    t.reset();
    ASSERT_TRUE(ok(deleteFile(hostNames, ":db:preise.dbf", none)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir.path / "preise.dbt"));
    EXPECT_FALSE(fs::exists(dir.path / "preise.cpg"));

    make();  // with a memo
    ASSERT_TRUE(fs::exists(dir.path / "preise.dbt"));
    // The name is given in capitals while the file on disk is in small letters, so the delete has
    // to find it regardless of case.
    ASSERT_TRUE(ok(deleteFile(hostNames, ":db:PREISE.DBF", none)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dir.path / "preise.dbt"));
}

// A memo the file cannot give (another program's damage) empties neither
// the table nor its record: the record reads with that memo blank, says why,
// refuses a change of the memo and, when its other fields change, keeps the
// memo's pointer as stored.
TEST(DbaseDamagedMemo, TheRecordReadsWithItBlankAndAWriteKeepsItsPointer) {
    // The dBASE III case damages the pointer in the record, the dBASE IV case the length stored in
    // the memo file; the two give different reasons.
    struct Case {
        bool dBase4;
        const char* reason;
    };
    for (const Case c : {Case{false, "record 2: its memo is past the end of t.dbt"},
                         Case{true, "record 2: its memo runs past the end of t.dbt"}}) {
        SCOPED_TRACE(c.reason);
        TempDir dir("dbase-memo");
        const fs::path file = dir.path / "t.dbf";
        std::size_t pointerAt = 0, pointerLength = 0;
        {
            auto f = DbfFile::create(file, {{"NAME", 'C', 10, 0}, {"NOTIZ", 'M', 10, 0}}, CodePage::Cp1252, c.dBase4);
            ASSERT_TRUE(f) << f.reason();
            for (const char* n : {"eins", "zwei", "drei"}) ASSERT_TRUE(ok(f->append({Value(n), Value(std::string(n) + "!")})));
            // Record 2 begins one record size after the header. Its deletion flag takes 1 byte and
            // NAME 10, so with records of 21 bytes the pointer is at header + 21 + 1 + 10.
            pointerAt = f->header().headerSize + f->header().recordSize + 1 + f->fields()[1].offset;
            pointerLength = static_cast<std::size_t>(f->fields()[1].length);
        }
        // The handle that wrote the table is gone by now, so the bytes are read and changed with
        // no writer open.
        std::string dbf = readBytes(file);
        if (c.dBase4) {
            // The memo's length says it runs far past the end of the memo file.
            const long block = std::stol(dbf.substr(pointerAt, pointerLength));
            std::string dbt = readBytes(dir.path / "t.dbt");
            // In a dBASE IV memo file the length follows the first four bytes of the memo's block,
            // low byte first: 00 00 10 00 is 1,048,576 bytes. The string is given its size of 4
            // because it begins with a zero byte and would otherwise come out empty.
            dbt.replace(static_cast<std::size_t>(block) * 512 + 4, 4, std::string("\x00\x00\x10\x00", 4));
            writeBytes(dir.path / "t.dbt", dbt);
        } else {
            // Ten characters replace ten, so nothing else in the file moves. Block 999999 lies far
            // past the end of a memo file with three short memos.
            dbf.replace(pointerAt, pointerLength, "    999999");
            writeBytes(file, dbf);
        }
        // Taken after the damage: for dBASE III this is the bad pointer, which the write at the
        // end must keep too.
        const std::string pointer = readBytes(file).substr(pointerAt, pointerLength);

        auto t = openTable(file);
        ASSERT_TRUE(t) << t.reason();
        TableAccess& table = **t;
        auto all = table.records(1, 3);
        ASSERT_TRUE(all) << all.reason();
        ASSERT_EQ(all->size(), 3u);
        EXPECT_EQ((*all)[0], (Record{Value("eins"), Value("eins!")}));
        EXPECT_EQ((*all)[1], (Record{Value("zwei"), Value::blank()}));
        EXPECT_EQ((*all)[2], (Record{Value("drei"), Value("drei!")}));
        // Covers the whole table, whichever record is current, while unreadableReason() below
        // answers for one field of the current record.
        auto said = table.unreadableValues();
        ASSERT_TRUE(said) << said.reason();
        EXPECT_EQ(*said, std::vector<std::string>{c.reason});

        ASSERT_TRUE(table.moveToRecNo(1));
        EXPECT_EQ(table.unreadableReason(1), std::nullopt);
        ASSERT_TRUE(table.moveToRecNo(2));
        EXPECT_EQ(table.unreadableReason(0), std::nullopt);
        EXPECT_EQ(table.unreadableReason(1), std::optional<std::string>(c.reason));

        EditBuffer edit;
        auto refused = edit.setField(table, "NOTIZ", Value("neu"));
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.reason().find(c.reason), std::string::npos) << refused.reason();
        // The refused memo change leaves the buffer usable. The record posted here was read with a
        // blank memo, and that blank must not be stored over the pointer.
        ASSERT_TRUE(ok(edit.setField(table, "NAME", Value("zwo"))));
        ASSERT_TRUE(ok(edit.post(table)));
        EXPECT_EQ(readBytes(file).substr(pointerAt, pointerLength), pointer);
        EXPECT_EQ(table.fieldValue(0), Value("zwo"));
    }
}

}  // namespace
}  // namespace host::data
