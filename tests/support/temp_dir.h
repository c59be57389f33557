// A new empty folder under the system's temporary folder, removed with all
// it holds when the test is done (unless the test keeps it to be looked at).
// The tag names it; a character that a folder name should not hold (the "/"
// of a parameterized test's name) becomes "_", so it is always one folder.
#pragma once

#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(std::string tag = "test") {
        for (char& c : tag)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
        std::string tmpl = (std::filesystem::temp_directory_path() / ("zorbel-" + tag + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
        path = tmpl;
    }
    ~TempDir() {
        if (kept_) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // Leaves the folder in place when the test is done.
    void keep() { kept_ = true; }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

private:
    bool kept_ = false;
};
