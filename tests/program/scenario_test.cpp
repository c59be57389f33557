// Runs every input script of tests/scenarios through `zorbel --script` on a
// workspace built for it, and compares the transcript with the expected one.
//
// A scenario file holds a header, then "=== input" and "=== output":
//   args: --trace-level 6            options for zorbel
//   exit: 3                          the expected exit code (default 0)
//   demo                             start from the demo's documents
//   new                              an empty folder: zorbel makes the workspace itself
//   file: form/SALES.RSL             a file (its content: "TEXT" after the name)
//   dir: lib/empty                   a folder
//   remove: util/zorl/zb_about.fsl   a file taken away
//   table: db/x.db Name:A20 City:A20 key=Name
//   record: db/x.db "Ada" "London"
//   aliases: misc=misc               a line added to the alias file
//   rows: util/zorl/fselect.db 0     the records a table holds after the run
//   absent: util/zorl/fconfig.db     a file that does not exist after the run
// ZORBEL_UPDATE_SCENARIOS=1 writes each run's transcript into its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/workspace.h"
#include "host/data/cursor.h"
#include "host/data/table.h"
#include "host/scripted/script_reader.h"
#include "tests/support/result_check.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Scenario {
    std::vector<std::string> header;
    std::string input;
    std::string output;
};

Scenario readScenario(const fs::path& p) {
    std::ifstream in(p);
    Scenario s;
    std::string line;
    int part = 0;
    while (std::getline(in, line)) {
        if (line == "=== input") {
            part = 1;
            continue;
        }
        if (line == "=== output") {
            part = 2;
            continue;
        }
        if (part == 0) {
            if (!line.empty() && line[0] != '#') s.header.push_back(line);
        } else if (part == 1) {
            s.input += line + "\n";
        } else {
            s.output += line + "\n";
        }
    }
    return s;
}

// The words of a header line; a name with blanks or quotes is written quoted.
std::vector<host::scripted::Token> tokens(const std::string& text) {
    auto read = host::scripted::tokenize(text);
    std::vector<host::scripted::Token> t = read ? std::move(read).value() : std::vector<host::scripted::Token>();
    if (t.empty()) {
        ADD_FAILURE() << "bad scenario header \"" << text << "\": " << host::reasonOf(read);
        t.assign(2, host::scripted::Token{"", false});
    }
    return t;
}

std::string run(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

class ScenarioTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScenarioTest, TranscriptMatches) {
    fs::path file = fs::path(ZORBEL_SOURCE_DIR) / "tests" / "scenarios" / GetParam();
    Scenario s = readScenario(file);
    TempDir folder("scn-" + file.stem().string());
    const fs::path& ws = folder.path;
    std::string why;
    bool made = std::find(s.header.begin(), s.header.end(), "new") == s.header.end();
    if (made) {
        ASSERT_TRUE(ok(app::makeWorkspace(ws)));
    }
    std::string args;
    int expectedExit = 0;
    std::vector<std::pair<std::string, long>> rowsAfter;
    std::vector<std::string> absentAfter;
    for (const std::string& h : s.header) {
        auto colon = h.find(':');
        std::string key = h.substr(0, colon);
        std::string rest = colon == std::string::npos ? "" : h.substr(colon + 1);
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (key == "args") {
            args += " " + rest;
        } else if (key == "exit") {
            expectedExit = std::stoi(rest);
        } else if (key == "rows") {
            auto t = tokens(rest);
            rowsAfter.emplace_back(t[0].text, std::stol(t[1].text));
        } else if (key == "absent") {
            absentAfter.push_back(rest);
        } else if (key == "new") {
            // handled above
        } else if (key == "demo") {
            ASSERT_TRUE(ok(app::addDemoSamples(ws)));
        } else if (key == "file") {
            auto t = tokens(rest);
            fs::create_directories((ws / t[0].text).parent_path());
            std::ofstream(ws / t[0].text) << (t.size() > 1 ? t[1].text : "sample\n");
        } else if (key == "dir") {
            fs::create_directories(ws / rest);
        } else if (key == "remove") {
            fs::remove_all(ws / rest);
        } else if (key == "aliases") {
            std::ofstream(ws / "aliases", std::ios::app) << rest << "\n";
        } else if (key == "table") {
            auto t = tokens(rest);
            std::vector<host::data::FieldDef> fields;
            std::vector<std::string> keyFields;
            for (size_t i = 1; i < t.size(); ++i) {
                if (t[i].text.rfind("key=", 0) == 0) {
                    std::stringstream ks(t[i].text.substr(4));
                    std::string k;
                    while (std::getline(ks, k, ',')) keyFields.push_back(k);
                    continue;
                }
                auto c = t[i].text.find(':');
                fields.push_back({t[i].text.substr(0, c), *host::data::FieldType::parse(t[i].text.substr(c + 1))});
            }
            fs::create_directories((ws / t[0].text).parent_path());
            auto table = host::data::Table::create(ws / t[0].text, fields);
            ASSERT_TRUE(ok(table));
            if (!keyFields.empty()) {
                ASSERT_TRUE(ok(table->index(keyFields)));
            }
        } else if (key == "record") {
            auto t = tokens(rest);
            auto c = host::data::Cursor::open(ws / t[0].text);
            ASSERT_TRUE(ok(c));
            host::data::Record r;
            for (size_t i = 1; i < t.size(); ++i) {
                auto v = host::data::coerceTo(c->structure().fields[i - 1], host::Value(t[i].text));
                r.push_back(t[i].text.empty() ? host::Value() : v.value_or(host::Value(t[i].text)));
            }
            c->end();  // an unkeyed table keeps the records in the order of these lines
            ASSERT_TRUE(ok(c->insertRecord(r)));
        } else {
            FAIL() << "unknown scenario header line: " << h;
        }
    }
    fs::path input = ws / "input.zs";
    std::ofstream(input) << s.input;
    int status = -1;
    std::string out = run(std::string(ZORBEL_EXE) + " --workspace " + ws.string() + " --script " + input.string() +
                              args + " 2>/dev/null",
                          &status);
    if (std::getenv("ZORBEL_UPDATE_SCENARIOS")) {
        // Rewrites the expected transcript with this run's, for review in the diff.
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        std::string text = all.str();
        text = text.substr(0, text.find("=== output\n") + 11) + out;
        std::ofstream(file) << text;
        s.output = out;
    }
    EXPECT_EQ(s.output, out) << "scenario " << GetParam();
    EXPECT_EQ(expectedExit, status);
    for (auto& f : absentAfter) EXPECT_FALSE(fs::exists(ws / f)) << f;
    for (auto& [table, rows] : rowsAfter) {
        auto c = host::data::Cursor::open(ws / table);
        ASSERT_TRUE(c) << table << ": " << why;
        EXPECT_EQ(rows, c->nRecords()) << table;
    }
    if (::testing::Test::HasFailure()) {
        folder.keep();  // to be looked at
        std::cerr << "scenario " << GetParam() << ": the workspace is kept in " << ws << "\n";
    }
}

std::vector<std::string> scenarioNames() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(fs::path(ZORBEL_SOURCE_DIR) / "tests" / "scenarios"))
        if (e.path().extension() == ".scn") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioTest, ::testing::ValuesIn(scenarioNames()),
                         [](const auto& info) {
                             std::string n = fs::path(info.param).stem().string();
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
