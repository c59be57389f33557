// Round trips with another program's dBASE code: files that Debian's
// python3-dbf writes open here with every value, and files written here
// read back there (and in dbview) with the same values: every field type,
// two code pages, deleted records and memos.
#include "host/data/dbase/dbf_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/dbf_peer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace host::data::dbase {
namespace {

namespace fs = std::filesystem;

const char* const kPython = "/usr/bin/python3";

// Both the peer's script and dbview are started through this one wrapper, which returns what the
// command printed.
std::string run(const std::string& command) { return ::peer::runCommand(command); }

bool havePeer() { return ::peer::haveDbf(); }

// The peer's script: `write FILE CODEPAGE` makes the sample table; `read
// FILE` prints every record (deleted ones too) as JSON.
const char* const kPeerScript = R"PY(
import dbf, json, sys, datetime
if sys.argv[1] == 'write':
    t = dbf.Table(sys.argv[2], 'name C(20); price N(8,2); qty N(5,0); ok L; day D; note M; rate F(10,3)',
                  dbf_type='db3', codepage=sys.argv[3])
    t.open(dbf.READ_WRITE)
    long_memo = 'Zeile %d mit Umlauten: \u00e4\u00f6\u00fc\u00df\n'
    t.append(('M\u00fcller & S\u00f6hne', 12.5, 3, True, dbf.Date(2024, 5, 17), 'kurz', 1.25))
    t.append(('Stra\u00dfe', -0.75, 0, False, dbf.Date(1999, 12, 31), ''.join(long_memo % i for i in range(40)), -3.5))
    t.append(('leer', None, None, None, None, None, None))
    t.append(('gel\u00f6scht', 1, 1, True, dbf.Date(2000, 1, 1), 'weg', 0))
    dbf.delete(t[3])
    t.close()
else:
    t = dbf.Table(sys.argv[2])
    t.open()
    out = []
    for r in t:
        vals = []
        for f in t.field_names:
            v = r[f]
            if isinstance(v, str):
                v = v.rstrip(' ')
                if v == '':
                    v = None
            elif isinstance(v, datetime.date):
                v = v.isoformat()
            elif isinstance(v, bool) or v is None:
                pass
            else:
                v = float(v)
            vals.append(v)
        out.append({'deleted': bool(dbf.is_deleted(r)), 'values': vals})
    print(json.dumps(out))
)PY";

struct DbasePeerTest : ::testing::TestWithParam<const char*> {
    TempDir dir{"dbase-peer"};
    // Built from dir.path, so it has to stay declared after dir: members are initialized in the
    // order of their declaration.
    fs::path script = dir.path / "peer.py";
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests below need no check
        // of their own.
        if (!havePeer()) GTEST_SKIP() << "python3-dbf is not installed (scripts/install-deps.sh installs it)";
        writeBytes(script, kPeerScript);
    }
    // The arguments go to the command line as they are, without quotes, so a path passed here must
    // hold no spaces.
    std::string peer(const std::string& args) { return run(std::string(kPython) + " " + script.string() + " " + args); }
};

// Has to equal, character for character, what the script joins from its long_memo pattern: forty
// lines numbered 0 to 39, the last one ending in a newline too. In a single-byte code page that is
// 10 * 27 + 30 * 28 = 1110 bytes, so the memo cannot fit in one or even two blocks of 512 bytes.
std::string longMemo() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "Zeile " + std::to_string(i) + " mit Umlauten: \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\n";
    return s;
}

// The sample table as the host sees it; record 3 is deleted.
std::vector<Record> sample() {
    // Values stand in the order of the types CNNLDMF. The fractions used (12.5, -0.75, 1.25, -3.5)
    // are exact in binary and fit their fields' decimals, so the tests can compare them with ==.
    // One literal is split before its final e, which would otherwise be read as one more hex digit
    // of the escape.
    return {
        {Value("M\xC3\xBCller & S\xC3\xB6hne"), Value(12.5), Value(3.0), Value(true), Value(Date{2024, 5, 17}),
         Value("kurz"), Value(1.25)},
        {Value("Stra\xC3\x9F" "e"), Value(-0.75), Value(0.0), Value(false), Value(Date{1999, 12, 31}), Value(longMemo()),
         Value(-3.5)},
        {Value("leer"), Value::blank(), Value::blank(), Value::blank(), Value::blank(), Value::blank(), Value::blank()},
        {Value("gel\xC3\xB6scht"), Value(1.0), Value(1.0), Value(true), Value(Date{2000, 1, 1}), Value("weg"), Value(0.0)},
    };
}

// JSON has no date type, so a date arrives as text and only the field's type tells it from a
// string: for 'D', "2024-05-17" is cut at 0, 5 and 8 into 2024, 5 and 17. The script prints null
// for empty text, which becomes a blank here, as in sample().
Value fromJson(const nlohmann::json& j, char type) {
    if (j.is_null()) return Value::blank();
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_number()) return Value(j.get<double>());
    const std::string s = j.get<std::string>();
    if (type == 'D') return Value(Date{std::stoi(s.substr(0, 4)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(8, 2))});
    return Value(s);
}

TEST_P(DbasePeerTest, PeerFilesOpenWithEveryValue) {
    const fs::path file = dir.path / "peer.dbf";
    peer("write " + file.string() + " " + GetParam());
    auto f = DbfFile::open(file);
    ASSERT_TRUE(f) << f.reason();
    // The code page was told to the peer only; open() gets just the path and has to find it from
    // what the peer wrote.
    EXPECT_EQ(codePageName(f->codePage()), GetParam());
    const std::string types = "CNNLDMF";
    // Asserted, not just expected, because the loop after it indexes the fields by the length of
    // types.
    ASSERT_EQ(f->fields().size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) EXPECT_EQ(f->fields()[i].type, types[i]);
    const auto want = sample();
    // The count takes in the deleted record, which read() still returns with its values; only
    // isDeleted() sets it apart.
    ASSERT_EQ(f->recordCount(), want.size());
    for (std::uint32_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*f->read(i), want[i]);
        EXPECT_EQ(*f->isDeleted(i), i == 3);
    }
}

TEST_P(DbasePeerTest, OurFilesReadBackInThePeer) {
    const fs::path file = dir.path / "ours.dbf";
    // The peer takes the code page by name and create() as an enum. A name added to the suite
    // below needs its own case here, or it would run as cp1252.
    const CodePage cp = std::string(GetParam()) == "cp437" ? CodePage::Cp437 : CodePage::Cp1252;
    auto f = DbfFile::create(file,
                             {{"NAME", 'C', 20, 0}, {"PRICE", 'N', 8, 2}, {"QTY", 'N', 5, 0}, {"OK", 'L', 1, 0},
                              {"DAY", 'D', 8, 0}, {"NOTE", 'M', 10, 0}, {"RATE", 'F', 10, 3}},
                             cp);
    ASSERT_TRUE(f) << f.reason();
    f->setSync(false);
    const auto want = sample();
    for (const auto& r : want) ASSERT_TRUE(f->append(r));
    // Index 3 counts from zero and is the same record the peer's script deletes, so both
    // directions compare with one sample().
    ASSERT_TRUE(f->setDeleted(3, true));
    // A changed memo: the peer must follow the record to its new blocks.
    Record changed = want[0];
    // Field 5 is NOTE, so the memo goes from "kurz" to a longer text while the other fields stay
    // as they were.
    changed[5] = Value("ge\xC3\xA4ndert");
    ASSERT_TRUE(f->write(0, changed));

    // With exceptions off, output that is not JSON, such as a Python traceback, gives a discarded
    // value and fails the next assertion instead of throwing.
    auto j = nlohmann::json::parse(peer("read " + file.string()), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    ASSERT_EQ(j.size(), want.size());
    const std::string types = "CNNLDMF";
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(j[i]["deleted"].get<bool>(), i == 3);
        Record got;
        for (std::size_t k = 0; k < types.size(); ++k) got.push_back(fromJson(j[i]["values"][k], types[k]));
        // Record 0 was rewritten after the appends, so it alone is compared with the changed copy.
        EXPECT_EQ(got, i == 0 ? changed : want[i]);
    }

    // dbview, a second reader, skips the deleted record and sees the rest.
    if (std::string(GetParam()) == "cp1252" && fs::exists("/usr/bin/dbview")) {
        const std::string shown = run("/usr/bin/dbview -b -d '|' " + file.string());
        // The search is for the cp1252 bytes (FC for ü, F6 for ö), as dbview passes the text on
        // without converting it; hence the limit to that code page.
        EXPECT_NE(shown.find("M\xFCller & S\xF6hne"), std::string::npos) << shown;
        EXPECT_NE(shown.find("20240517"), std::string::npos);
        EXPECT_EQ(shown.find("gel\xF6scht"), std::string::npos);
        // One line for each of records 0 to 2. The forty lines of record 1's memo would push the
        // count far past three if they were printed.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, DbasePeerTest, ::testing::Values("cp1252", "cp437"));

}  // namespace
}  // namespace host::data::dbase
