// The fonts made ready while the start goes on: the first paint of a form
// would otherwise wait for the system's font configuration to be read, the
// font list built and the default font matched, some milliseconds that the
// application's making and the tables' opening can hide.
#pragma once

#include <future>
#include <thread>

namespace host::qt {

// Made before the application: reads the font configuration on a thread of
// its own at once, and loads the forms' default font there once
// applicationMade() says the application is there. The destructor waits
// for the thread; it goes before the application does.
class FontWarmup {
public:
    FontWarmup();
    ~FontWarmup();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

    void applicationMade();

private:
    std::promise<bool> made_;
    bool told_ = false;
    std::thread thread_;
};

}  // namespace host::qt
