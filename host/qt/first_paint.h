// Start-up timed to the first window: with ZORBEL_QUIT_AFTER_FIRST_PAINT set
// in the environment, the program ends as soon as its first form window has
// been painted, so that a benchmark can time a whole start as a user sees it.
#pragma once

namespace host::qt {

// A form window has been painted whole; ends the program when asked to.
void windowPainted();

}  // namespace host::qt
