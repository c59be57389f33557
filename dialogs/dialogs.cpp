#include "dialogs/dialogs.h"

#include <exception>

#include "dialogs/zb_about.h"
#include "dialogs/zb_input.h"
#include "dialogs/zb_opt.h"
#include "host/ui/runtime.h"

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

host::ui::Handler guarded(host::ui::Form& form, std::string what, host::ui::Handler h) {
    return [&form, what = std::move(what), h = std::move(h)](host::ui::Event& e) {
        try {
            h(e);
        } catch (const std::exception& ex) {
            if (form.runtime()) form.runtime()->reportFailure(form.hostName + " " + what + ": " + ex.what());
        } catch (...) {
            if (form.runtime()) form.runtime()->reportFailure(form.hostName + " " + what + ": unexpected failure");
        }
    };
}

}  // namespace launcher
