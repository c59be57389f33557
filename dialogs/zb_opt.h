// The options dialog zb_opt: the history length (the "H" record of fconfig),
// the directory entries (its "P" records, edited in a table frame that
// writes them as the user leaves each row) and the check box StayOnTop,
// which only the caller sets and reads. OK stores the history length and
// ends the dialog with 1; Cancel and F4 end it with 0.
#pragma once

#include "host/ui/code_unit.h"

namespace launcher {

void registerOptions(host::ui::CodeRegistry& registry);

}  // namespace launcher
