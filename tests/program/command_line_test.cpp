// zorbel's command line and the input-script contract: exit codes, error
// lines, and what happens around the start-up script's run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <sqlite3.h>

#include "app/workspace.h"
#include "app/zorbel_main.h"
#include "host/data/cursor.h"
#include "host/scripted/scripted_desktop.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the program's main function inside the test process, with string streams in place of the
// standard ones, and checks the exit code and the two texts that come back. Each run goes through
// zorbel(); the fixture's script() adds a workspace in a temporary folder and feeds its text as
// the input script. The fixture is made anew for each test, so the workspace starts out absent,
// and the runs within a test share it. Many tests therefore run once to create it, change its
// files, then run again to see the effect.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome zorbel(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = app::runZorbel(args, in, out, err);
    return {code, out.str(), err.str()};
}

class CommandLine : public ::testing::Test {
protected:
    // The "-" makes the program read the script from its input stream. An empty text is a valid
    // script that ends with exit code 0, which is why script("") serves to create the workspace.
    Outcome script(const std::string& input) { return zorbel({"--workspace", ws.string(), "--script", "-"}, input); }
    TempDir tmp{"cl"};
    // Must stay declared after tmp: members are initialised in the order of declaration, and this
    // one reads tmp.path.
    const fs::path ws = tmp.path / "ws";  // not there yet: the program makes it
};

TEST_F(CommandLine, HelpVersionAndBadUsage) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string outStart;
    };
    // Exit code 2 covers an unknown option, a malformed value (hour 25, a level that is no
    // number), options that exclude each other (--demo with --workspace), --keep-demo without
    // --demo, and an option whose value is missing.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: zorbel"},
        {{"--version"}, 0, std::string("Zorbel ") + ZORBEL_VERSION + "\n"},
        {{"--frobnicate"}, 2, ""},
        {{"--clock", "25:00:00", "--script", "-"}, 2, ""},
        {{"--trace-level", "high", "--script", "-"}, 2, ""},
        {{"--demo", "--workspace", "x"}, 2, ""},
        {{"--keep-demo", "--script", "-"}, 2, ""},
        {{"--script"}, 2, ""},
    };
    for (const Case& c : cases) {
        Outcome r = zorbel(c.args);
        EXPECT_EQ(c.code, r.code) << c.args[0];
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(0u, r.out.rfind(c.outStart, 0)) << c.args[0];
        if (c.code == 2) {
            EXPECT_FALSE(r.err.empty()) << c.args[0];
        }
    }
}

TEST_F(CommandLine, ANewWorkspaceIsMadeAndAnExistingOneLeftAlone) {
    Outcome first = script("");
    ASSERT_EQ(0, first.code) << first.err;
    for (const char* p : {"aliases", "util/zorl/zorl.ssl", "util/zorl/zorl.fsl", "form", "db", "lib", "work"})
        EXPECT_TRUE(fs::exists(ws / p)) << p;
    // An existing workspace is not repaired: without its start-up script zorbel says so.
    fs::remove(ws / "util" / "zorl" / "zorl.ssl");
    Outcome second = script("");
    EXPECT_EQ(2, second.code);
    EXPECT_NE(std::string::npos, second.err.find("zorl.ssl"));
    // The failed run must not have written the script back either.
    EXPECT_FALSE(fs::exists(ws / "util" / "zorl" / "zorl.ssl"));
}

TEST_F(CommandLine, OnlyANewWorkspaceGetsTheStarterEntries) {
    ASSERT_EQ(0, script("").code);
    auto config = host::data::Cursor::open(ws / "util" / "zorl" / "fconfig.db");
    ASSERT_TRUE(ok(config));
    EXPECT_EQ(6, config->nRecords());
    // A workspace that exists keeps its configuration as the user left it.
    fs::remove(ws / "util" / "zorl" / "fconfig.db");
    ASSERT_EQ(0, script("").code);
    config = host::data::Cursor::open(ws / "util" / "zorl" / "fconfig.db");
    ASSERT_TRUE(ok(config));
    // The same removal and rerun that gave six records in a new workspace gives none here, so the
    // starter entries cannot come back after a user has dropped them.
    EXPECT_EQ(0, config->nRecords());
}

// The demo's folder is named on standard error and gone after the run,
// unless --keep-demo keeps it.
TEST_F(CommandLine, TheDemoFolderIsNamedAndRemoved) {
    for (bool keep : {false, true}) {
        std::vector<std::string> args = {"--demo", "--script", "-"};
        if (keep) args.push_back("--keep-demo");
        Outcome r = zorbel(args, "click ExitButton\n");
        ASSERT_EQ(0, r.code) << r.err;
        auto at = r.err.find("/zorbel-demo-");
        ASSERT_NE(std::string::npos, at) << r.err;
        auto from = r.err.rfind(' ', at) + 1;
        // The path runs from the last blank before "/zorbel-demo-" to the next semicolon: "in
        // /tmp/zorbel-demo-x; more" gives "/tmp/zorbel-demo-x". The temporary folder's own path
        // must hold no blank, or it would be cut there.
        fs::path dir = r.err.substr(from, r.err.find(';', at) - from);
        EXPECT_EQ(keep, fs::exists(dir / "aliases")) << dir;
        // Clears away the folder that --keep-demo left; for a folder already gone this does
        // nothing.
        fs::remove_all(dir);
    }
}

TEST_F(CommandLine, ANewWorkspaceKeepsTheFilesAlreadyThere) {
    fs::create_directories(ws / "util" / "zorl");
    std::ofstream(ws / "util" / "zorl" / "zb_about.fsl") << "my own about form";
    // The link's target does not exist, so a plain exists() would call zb_opt.fsl missing, and
    // writing through the link would create elsewhere.fsl. The checks below rule out both a
    // replaced link and a new target.
    fs::create_symlink("elsewhere.fsl", ws / "util" / "zorl" / "zb_opt.fsl");
    Outcome r = script("");
    ASSERT_EQ(0, r.code) << r.err;
    std::ifstream in(ws / "util" / "zorl" / "zb_about.fsl");
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("my own about form", kept);
    EXPECT_TRUE(fs::is_symlink(ws / "util" / "zorl" / "zb_opt.fsl"));
    EXPECT_FALSE(fs::exists(ws / "util" / "zorl" / "elsewhere.fsl"));
    EXPECT_TRUE(fs::exists(ws / "util" / "zorl" / "zorl.fsl"));  // the missing ones are written
    EXPECT_TRUE(fs::exists(ws / "aliases"));
    EXPECT_NE(std::string::npos, r.err.find("keeps the existing file util/zorl/zb_about.fsl")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("keeps the existing file util/zorl/zb_opt.fsl")) << r.err;
}

TEST_F(CommandLine, AnAliasFileThatIsNoFileIsAnError) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a dangling link", [](const fs::path& a) { fs::create_symlink("gone", a); }, "is a link to nothing"},
        {"a folder", [](const fs::path& a) { fs::create_directories(a); }, "is a folder"},
    };
    for (const Case& c : cases) {
        // Each case needs a folder without the previous case's obstacle or anything a run made;
        // remove_all deletes a link itself, not what it points to.
        fs::remove_all(ws);
        fs::create_directories(ws);
        c.make(ws / "aliases");
        Outcome r = script("");
        EXPECT_EQ(2, r.code) << c.what;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(ws / "util")) << c.what;  // nothing is made
    }
}

TEST_F(CommandLine, AnAliasLineThatCanNeverResolveIsLeftOutWithAWarning) {
    ASSERT_EQ(0, script("").code);
    std::ofstream(ws / "aliases", std::ios::app) << ":d :=db\nq r=db\n";
    Outcome r = script("");
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("line 6 of ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("has a blank next to its colons")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("line 7")) << r.err;
}

// How often `part` occurs in `text`.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character further on, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(CommandLine, AListingThatCannotBeWrittenIsReportedOnceAndAMissingFolderIsNot) {
    ASSERT_EQ(0, script("").code);
    // fselect refuses every new row, as a full disk or a read-only file does
    // (a trigger, since the tests may run as root, who may write any file).
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((ws / "util" / "zorl" / "fselect.db").c_str(), &db));
    // The trigger is stored in the database file, so it also stops the program's own connection
    // later. Its text is the reason expected in the error output below.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "CREATE TRIGGER full BEFORE INSERT ON records"
                                      " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
    // The two files give the listings of bla.bla and *.f?l something to insert; an insert trigger
    // has nothing to refuse when no row is written.
    std::ofstream(ws / "work" / "bla.bla") << "x";
    std::ofstream(ws / "form" / "a.fsl") << "x";
    Outcome r = script("show FSelect\n");
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("value FSelect \"0\"")) << r.out;  // the list is empty
    EXPECT_EQ(1u, count(r.err, "list bla.bla: the listing could not be written to :zorl_db:fselect: ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("database or disk is full")) << r.err;
    // Each failed listing is reported once, however often the chooser lists.
    const std::string chooser = "list :Form:*.f?l: the listing could not be written";
    EXPECT_EQ(1u, count(r.err, chooser)) << r.err;

    // A folder that does not exist and an alias that is not defined list
    // nothing, without a word.
    sqlite3_open((ws / "util" / "zorl" / "fselect.db").c_str(), &db);
    // The trigger has to go first, or refused writes could put "list " lines into the second run's
    // errors and hide what is tested there.
    sqlite3_exec(db, "DROP TRIGGER full", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    {
        // The enclosing braces close this cursor before the program runs on the same workspace.
        auto config = host::data::Cursor::open(ws / "util" / "zorl" / "fconfig.db");
        ASSERT_TRUE(ok(config));
        ASSERT_TRUE(ok(config->insertRecord({host::Value("P"), host::Value("Gone (:nope:)")})));
        ASSERT_TRUE(ok(config->insertRecord({host::Value("P"), host::Value("Missing (:form:gone\\)")})));
    }
    // The script language has its own escapes: four backslashes here are two in the script and one
    // in the entry, matching the record inserted above.
    Outcome quiet = script("pick NameField \"Gone (:nope:)\"\nshow FSelect\npick NameField \"Missing (:form:gone\\\\)\"\n");
    EXPECT_EQ(0, quiet.code) << quiet.out;
    EXPECT_EQ(std::string::npos, quiet.err.find("list ")) << quiet.err;
}

TEST_F(CommandLine, AnErrorLineEndsTheTranscriptWithExitCode3) {
    Outcome r = script("show NoSuchObject\nshow NameField\n");
    EXPECT_EQ(3, r.code);
    // The text ends with a line break, so the search for the previous one starts before it. For
    // "ab\ncd\n", of size 6, it starts at 4, finds 2 and leaves "cd\n"; with a single line, npos +
    // 1 is 0 and the whole text is taken.
    std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ("error \"line 1: the window \\\"Zorbel\\\" has no object NoSuchObject\"\n", last);
    EXPECT_EQ(std::string::npos, r.out.find("value NameField"));
    EXPECT_EQ(std::string::npos, r.out.find("end\n"));
}

TEST_F(CommandLine, ScriptErrorsOfEveryKind) {
    // Messages are searched for as the transcript writes them, with inner quotes escaped. The bad
    // alias name that only draws a warning in the alias file is an error here, and a command after
    // the start-up script has ended is one too.
    const std::pair<std::string, std::string> cases[] = {
        {"frobnicate\n", "unknown command frobnicate"},
        {"key Hyper+Q\n", "unknown key Hyper+Q"},
        {"show \"NameField\"\n", "must not be quoted"},
        {"type unquoted\n", "must be a quoted text"},
        {"show FSelect[99]\n", "is not shown"},
        {"click \"unclosed\n", "not closed"},
        {"answer ja\n", "was never asked for"},
        {"show NameField\nalias x \"y\"\n", "alias comes before every other command"},
        {"alias \":d :\" \"db\"\n", "the alias name \\\":d :\\\" has a blank next to its colons"},
        {"click ExitButton\nshow NameField\n", "the start-up script has ended"},
        {"activate \"Nothing\"\n", "no window is titled"},
    };
    for (auto& [input, message] : cases) {
        Outcome r = script(input);
        EXPECT_EQ(3, r.code) << input;
        EXPECT_NE(std::string::npos, r.out.find(message)) << input << " gave " << r.out;
    }
}

TEST_F(CommandLine, KeyNamesOfTheScriptLanguage) {
    using host::scripted::parseKey;
    struct Case {
        const char* spec;
        int vk;
        const char* character;
        bool ctrl, alt, shift;
    };
    // A letter has its capital's code with or without Shift; only the character changes. Ctrl
    // leaves the character empty, and "%" has a character but code 0. Function keys count up from
    // 111: F4 is 115, F12 is 123.
    const Case cases[] = {
        {"Tab", 9, "\t", false, false, false},          {"Shift+Tab", 9, "\t", false, false, true},
        {"Enter", 13, "\r", false, false, false},       {"F4", 115, "", false, false, false},
        {"Alt+F4", 115, "", false, true, false},        {"Ctrl+Delete", 46, "", true, false, false},
        {"Delete", 46, "\x7f", false, false, false},    {"a", 'A', "a", false, false, false},
        {"Shift+a", 'A', "A", false, false, true},      {"Ctrl+a", 'A', "", true, false, false},
        {"PageDown", 34, "", false, false, false},      {"F12", 123, "", false, false, false},
        {"%", 0, "%", false, false, false},
    };
    for (const Case& c : cases) {
        auto k = parseKey(c.spec);
        // An assertion, since the lines below dereference the result.
        ASSERT_TRUE(k) << c.spec;
        EXPECT_EQ(c.vk, k->vk) << c.spec;
        EXPECT_EQ(c.character, k->character) << c.spec;
        EXPECT_EQ(c.ctrl, k->ctrl) << c.spec;
        EXPECT_EQ(c.alt, k->alt) << c.spec;
        EXPECT_EQ(c.shift, k->shift) << c.spec;
    }
    // Refused are function keys outside 1 to 12, a modifier without a key, several letters that
    // name no key, an unknown modifier and an empty text.
    for (const char* bad : {"F13", "F0", "Ctrl+", "ab", "Super+a", ""}) EXPECT_FALSE(parseKey(bad)) << bad;
}

TEST_F(CommandLine, ADesktopFaultIsAnErrorLineAndAStartUpScriptThatCannotPlayIsExitTwo) {
    // Twenty nines exceed even an unsigned 64-bit number, so the row cannot be converted. That
    // must end as an ordinary error line with exit code 3, not as a crash.
    Outcome far = script("click FSelect[99999999999999999999]\n");
    EXPECT_EQ(3, far.code);
    EXPECT_NE(std::string::npos, far.out.find("error \"line 1: malformed row in FSelect[99999999999999999999]\""))
        << far.out;
    // One text is no JSON at all, the other is JSON broken off in the middle.
    for (const char* text : {"not a script {", "{\"kind\": \"script\", \"unit\": "}) {
        std::ofstream(ws / "util" / "zorl" / "zorl.ssl", std::ios::trunc) << text;
        // Exit code 2 must come whether or not the input holds a command: the fault lies in the
        // start-up script, not in an input line, which would give 3.
        for (const char* input : {"", "click InputButton\n"}) {
            Outcome r = script(input);
            EXPECT_EQ(2, r.code) << text << " with input " << input;
            EXPECT_NE(std::string::npos, r.err.find("the start-up script ")) << r.err;
            EXPECT_NE(std::string::npos, r.err.find(" cannot be played: ")) << r.err;
        }
    }
}

}  // namespace
