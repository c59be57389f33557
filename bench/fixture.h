// Fixture folders for the benchmarks: a temporary workspace with folders of
// 1,000, 10,000, 100,000 and 1,000,000 small files of mixed names and extensions, made
// once per program and removed at its end.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/data/aliases.h"

namespace zorbel_bench {

class Workspace {
public:
    static Workspace& get() {
        static Workspace w;
        return w;
    }

    const std::filesystem::path& root() const { return root_; }
    const host::data::Aliases& aliases() const { return aliases_; }

    // The folder with `count` files, made on first use; its host name is
    // ":bench:f<count>\\".
    std::string folder(int count) {
        std::filesystem::path dir = root_ / ("f" + std::to_string(count));
        if (!std::filesystem::exists(dir)) fill(dir, count);
        return ":bench:f" + std::to_string(count) + "\\";
    }

    // The name of file number i: spread over initial letters, letter cases
    // and extensions the way a user's folder is.
    static std::string fileName(int i) {
        static const char* stems[] = {"Alpha", "beta", "Form", "report", "Zeta", "data", "MAIN", "Kunden",
                                      "lager", "Query", "util", "x", "Invoice", "notes", "Order", "win"};
        static const char* exts[] = {".fsl", ".FSL", ".rsl", ".db", ".ssl", ".txt", ".qbe", ".fxl"};
        unsigned h = static_cast<unsigned>(i) * 2654435761u;
        return std::string(stems[(h >> 8) % 16]) + std::to_string(h % 1000003u) + "_" + std::to_string(i) +
               exts[(h >> 16) % 8];
    }

    ~Workspace() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    Workspace() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zorbel-bench-XXXXXX").string();
        root_ = mkdtemp(tmpl.data());
        std::filesystem::create_directories(root_ / "zorl");
        aliases_.setBase(root_);
        aliases_.addAlias("bench", "Standard", root_.string());
    }

    static void fill(const std::filesystem::path& dir, int count) {
        std::filesystem::create_directories(dir);
        for (int i = 0; i < count; ++i) {
            std::string p = (dir / fileName(i)).string();
            int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0) {
                // The folder of a million files holds empty ones: inodes, no blocks.
                if (count < 1000000 && ::write(fd, "x", 1) < 0) std::perror("write");
                ::close(fd);
            }
        }
    }

    std::filesystem::path root_;
    host::data::Aliases aliases_;
};

}  // namespace zorbel_bench
