// The demo's workspace folder: made new for one run, named on standard error,
// and removed with everything in it when the run ends, unless it is kept.
#pragma once

#include <filesystem>

namespace app {

class DemoFolder {
public:
    DemoFolder(std::filesystem::path dir, bool keep) : dir_(std::move(dir)), keep_(keep) {}
    ~DemoFolder();
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // The line zorbel writes on standard error when the demo starts.
    std::string announcement() const;

private:
    std::filesystem::path dir_;
    bool keep_;
};

}  // namespace app
