// The fonts made ready while the start goes on: the first paint of a form
// would otherwise wait for the system's font configuration to be read and
// the font list built, some milliseconds the tables' opening can hide.
#pragma once

#include <thread>

namespace host::qt {

// Loads the forms' default font on a thread of its own from construction;
// the destructor waits for it. Made once the application is there, gone
// before it goes.
class FontWarmup {
public:
    FontWarmup();
    ~FontWarmup();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

private:
    std::thread thread_;
};

}  // namespace host::qt
