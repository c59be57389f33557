// A dBASE file as another program reads it: python3-dbf (Debian's
// python3-dbf), run as a child, prints the live records' values of some
// fields, so tests can hold what the host wrote against a reader it does
// not share code with.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace peer {

inline std::string runCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

inline bool haveDbf() { return runCommand("/usr/bin/python3 -c 'import dbf; print(1)' 2>/dev/null") == "1\n"; }

// One line a live record, its fields' values joined by '|' (a number as an
// integer when it is whole), or one line "ERROR ..." when the peer can't
// read the file.
inline std::vector<std::string> dbfRecords(const std::filesystem::path& file, const std::string& fields) {
    const std::string script =
        "import dbf, sys\n"
        "try:\n"
        "    t = dbf.Table(sys.argv[1]); t.open()\n"
        "    names = sys.argv[2].split(',')\n"
        "    for r in t:\n"
        "        if dbf.is_deleted(r): continue\n"
        "        vals = []\n"
        "        for n in names:\n"
        "            v = r[n.lower()]\n"
        "            if isinstance(v, float) and v == int(v): v = int(v)\n"
        "            vals.append(str(v).strip())\n"
        "        print('|'.join(vals))\n"
        "    t.close()\n"
        "except Exception as e:\n"
        "    print('ERROR', e)\n";
    char name[] = "/tmp/dbf-peer-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return {"ERROR cannot write the peer's script"};
    const bool written = ::write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    ::close(fd);
    const std::string out = written ? runCommand(std::string("/usr/bin/python3 ") + name + " '" + file.string() +
                                                 "' '" + fields + "' 2>&1")
                                    : "ERROR cannot write the peer's script\n";
    ::unlink(name);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace peer
