// The name input dialog zb_input: one field that shows the name history
// fhistory an entry at a time. It opens on a new empty entry at the end;
// Up and Down page through the older entries; Enter drops the oldest other
// copy of the confirmed name and ends the dialog with 1, OK ends it with 1,
// Cancel and F4 with 0. The caller reads the field Name, then closes it.
#pragma once

#include "host/ui/code_unit.h"

namespace launcher {

void registerNameInput(host::ui::CodeRegistry& registry);

}  // namespace launcher
