// The launcher's three dialogs: the name input (zb_input), the options
// (zb_opt) and the about box (zb_about). Each is a form file in util/zorl
// with a compiled code unit of the same name.
#pragma once

#include <string>

#include "host/core/value.h"
#include "host/ui/code_unit.h"
#include "host/ui/event.h"
#include "host/ui/form.h"

namespace launcher {

// Registers the code units of the three dialogs.
void registerDialogs(host::ui::CodeRegistry& registry);

// The key handler all three dialogs give their form: nothing in the
// prefilter pass; in the form's own pass F4, whatever the modifiers (so
// Alt+F4 too), is consumed and ends the dialog with `result`.
void endOnF4(host::ui::Form& form, host::ui::Event& e, const host::Value& result);

}  // namespace launcher
