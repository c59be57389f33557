// Registers the launcher's three dialogs with the code registry, and what they
// share: ending a dialog on F4 with a given value.
#include "dialogs/dialogs.h"

#include "dialogs/zb_about.h"
#include "dialogs/zb_input.h"
#include "dialogs/zb_opt.h"

namespace launcher {

void registerDialogs(host::ui::CodeRegistry& registry) {
    registerNameInput(registry);
    registerOptions(registry);
    registerAbout(registry);
}

void endOnF4(host::ui::Form& form, host::ui::Event& e, const host::Value& result) {
    if (e.IsPreFilter()) return;
    if (e.VCharCode() != host::ui::VK_F4) return;
    e.DisableDefault();
    form.FormReturn(result);
}

}  // namespace launcher
