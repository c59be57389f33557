// The host's layering, checked: the table "folder | may include" of
// host/README.md is read, and every #include in host/ that reaches a folder
// its row does not name (or Qt, outside the folders whose row names it) is
// reported with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Row {
    std::set<std::string> folders;  // the other folders of host/ it may include
    bool qt = false;                // whether it may include Qt's headers
};
using Table = std::map<std::string, Row>;

struct SourceFile {
    std::string path;  // from the top of the tree: "host/ui/runtime.cpp"
    std::string text;
};

// An include that breaks the layering and is known to: the file, and the header it includes.
struct Allowed {
    std::string file;
    std::string header;
    bool operator<(const Allowed& o) const { return std::tie(file, header) < std::tie(o.file, o.header); }
};

std::string trimmed(std::string s) {
    const char* space = " \t\r";
    s.erase(0, s.find_first_not_of(space));
    s.erase(s.find_last_not_of(space) + 1);
    return s;
}

std::string withoutSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line.substr(line.find('|') + 1));
    std::string cell;
    while (std::getline(in, cell, '|')) out.push_back(trimmed(cell));
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// The table under the header row "| folder | may include |"; a cell "(nothing)"
// names no folder. Problems with the table itself go to `problems`.
Table readTable(const std::string& markdown, std::vector<std::string>& problems) {
    Table table;
    std::istringstream in(markdown);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (!inTable) {
            auto header = line.rfind('|', 0) == 0 ? cells(line) : std::vector<std::string>{};
            inTable = header == std::vector<std::string>{"folder", "may include"};
            continue;
        }
        if (line.rfind('|', 0) != 0) break;
        auto row = cells(line);
        if (row.size() == 2 && row[0].find_first_not_of("-: ") == std::string::npos) continue;  // |---|---|
        if (row.size() != 2) {
            problems.push_back("a row of the table has " + std::to_string(row.size()) + " cells: " + line);
            continue;
        }
        Row& r = table[withoutSlash(row[0])];
        std::stringstream names(row[1]);
        std::string name;
        while (std::getline(names, name, ',')) {
            name = withoutSlash(trimmed(name));
            if (name == "Qt")
                r.qt = true;
            else if (name != "(nothing)" && !name.empty())
                r.folders.insert(name);
        }
    }
    if (table.empty()) problems.push_back("no table \"| folder | may include |\" found");
    for (const auto& [folder, row] : table)
        for (const std::string& other : row.folders)
            if (!table.count(other)) problems.push_back(folder + "/ may include " + other + "/, which has no row");
    return table;
}

// The folder of host/ a path lies in ("host/data/dbase/dbf_file.h" lies in data), or "".
std::string folderOf(const std::string& path) {
    if (path.rfind("host/", 0) != 0) return "";
    auto end = path.find('/', 5);
    return end == std::string::npos ? "" : path.substr(5, end - 5);
}

bool isQtHeader(const std::string& header) {
    return header.size() > 1 && header[0] == 'Q' && (std::isupper(static_cast<unsigned char>(header[1])) ||
                                                     header.rfind("Qt", 0) == 0);
}

// Every include that breaks the table, as "file:line: why"; an allowed one is
// not reported, and an allowance that matches no include is (it has done its work).
std::vector<std::string> violations(const Table& table, const std::vector<SourceFile>& files,
                                    const std::set<Allowed>& allowance) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> out;
    std::set<Allowed> used;
    std::set<std::string> folders;
    for (const SourceFile& f : files) {
        const std::string own = folderOf(f.path);
        folders.insert(own);
        auto row = table.find(own);
        if (row == table.end()) continue;  // reported once below
        std::istringstream in(f.text);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string header = m[2];
            std::string why;
            if (header.rfind("host/", 0) == 0) {
                const std::string target = folderOf(header);
                if (target != own && !row->second.folders.count(target))
                    why = header + ", and " + own + "/ may not include " + target + "/";
            } else if (m[1] == "<") {
                if (isQtHeader(header) && !row->second.qt) why = "Qt, which " + own + "/ may not include";
            } else {
                why = header + ", which is not named from the top of the tree (host/...)";
            }
            if (why.empty()) continue;
            if (allowance.count({f.path, header})) {
                used.insert({f.path, header});
                continue;
            }
            out.push_back(f.path + ":" + std::to_string(number) + ": includes " + why);
        }
    }
    for (const std::string& folder : folders)
        if (!table.count(folder)) out.push_back("host/" + folder + "/ has no row in the table of host/README.md");
    for (const Allowed& a : allowance)
        if (!used.count(a))
            out.push_back(a.file + " no longer includes " + a.header + " against the table: take it out of the allowance");
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

TEST(Layering, TheCheckNamesFileAndLineOfEachIncludeAgainstTheTable) {
    const std::string readme =
        "# Some text\n\n"
        "| folder | may include |\n"
        "|---|---|\n"
        "| core/ | (nothing) |\n"
        "| data/ | core/ |\n"
        "| qt/ | core/, data/, Qt |\n"
        "\nAfter the table.\n| not | a row |\n";
    std::vector<std::string> problems;
    Table table = readTable(readme, problems);
    ASSERT_TRUE(problems.empty()) << joined(problems);
    ASSERT_EQ(3u, table.size());

    const std::vector<SourceFile> files = {
        {"host/core/a.cpp", "// core\n#include <string>\n#include \"host/core/a.h\"\n  #  include \"host/data/b.h\"\n"},
        {"host/data/dbase/b.cpp", "#include \"host/data/b.h\"\n#include \"host/core/a.h\"\n#include <QString>\n"},
        {"host/data/c.cpp", "#include \"host/qt/w.h\"\n// #include \"host/qt/w.h\" in a comment\n#include \"app/x.h\"\n"},
        {"host/qt/w.cpp", "#include <QWidget>\n#include <QtCore/QObject>\n#include \"host/data/b.h\"\n"},
        {"host/data/d.cpp", "#include <host/qt/w.h>\n"},
        {"host/extra/e.cpp", "\n"},
    };
    const std::vector<std::string> expected = {
        "host/core/a.cpp:4: includes host/data/b.h, and core/ may not include data/",
        "host/data/dbase/b.cpp:3: includes Qt, which data/ may not include",
        "host/data/c.cpp:3: includes app/x.h, which is not named from the top of the tree (host/...)",
        "host/data/d.cpp:1: includes host/qt/w.h, and data/ may not include qt/",
        "host/extra/ has no row in the table of host/README.md",
    };
    EXPECT_EQ(joined(expected), joined(violations(table, files, {{"host/data/c.cpp", "host/qt/w.h"}})));

    // An allowance names an include that breaks the table; once it is gone, the allowance must go too.
    auto stale = violations(table, {files[3]}, {{"host/qt/w.cpp", "host/data/b.h"}});
    EXPECT_EQ("host/qt/w.cpp no longer includes host/data/b.h against the table: take it out of the allowance\n",
              joined(stale));
}

TEST(Layering, ATableThatCannotBeReadIsSaidSo) {
    struct Case {
        std::string readme;
        std::string problem;
    };
    const Case cases[] = {
        {"no table here\n", "no table \"| folder | may include |\" found\n"},
        {"| folder | may include |\n|---|---|\n| data/ | core/ |\n", "data/ may include core/, which has no row\n"},
        {"| folder | may include |\n|---|---|\n| core/ |\n| data/ | core/ |\n",
         "a row of the table has 1 cells: | core/ |\ndata/ may include core/, which has no row\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        readTable(c.readme, problems);
        EXPECT_EQ(c.problem, joined(problems)) << c.readme;
    }
}

// Includes that break the table today and are being removed. Take each line
// out once its include is gone; the test says when.
const std::set<Allowed> kBeingRemoved = {};

TEST(Layering, EveryIncludeOfTheHostKeepsTheTableOfItsReadme) {
    const fs::path top = ZORBEL_SOURCE_DIR;
    std::ifstream readmeFile(top / "host" / "README.md");
    ASSERT_TRUE(readmeFile) << "host/README.md cannot be read";
    std::stringstream readme;
    readme << readmeFile.rdbuf();
    std::vector<std::string> problems;
    Table table = readTable(readme.str(), problems);
    ASSERT_TRUE(problems.empty()) << joined(problems);

    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(top / "host")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        files.push_back({fs::relative(entry.path(), top).generic_string(), text.str()});
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    ASSERT_FALSE(files.empty()) << "the host's sources were not found under " << top;
    EXPECT_EQ("", joined(violations(table, files, kBeingRemoved)));
}

}  // namespace
