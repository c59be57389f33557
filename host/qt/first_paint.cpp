// Ends the program after its first painted window when the environment asks
// for it; the start-up benchmark times zorbel's start this way.
#include "host/qt/first_paint.h"

#include <cstdio>
#include <cstdlib>

namespace host::qt {

void windowPainted() {
    static const bool quit = std::getenv("ZORBEL_QUIT_AFTER_FIRST_PAINT") != nullptr;
    if (!quit) return;
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace host::qt
