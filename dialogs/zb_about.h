// The about dialog zb_about: the program's name, version, copyright and
// licence, and one button. The button and F4 end it without a value.
#pragma once

#include "host/ui/code_unit.h"

namespace launcher {

void registerAbout(host::ui::CodeRegistry& registry);

}  // namespace launcher
