// The about dialog's compiled code unit: the program's name, version and
// licence are its form's; its OK button and F4 end it without a value.
#include "dialogs/zb_about.h"

#include "dialogs/dialogs.h"
#include "host/ui/form.h"
#include "startup/launcher_names.h"

namespace launcher {

using host::Value;
using host::ui::Event;
using host::ui::EventKind;
using host::ui::Form;
using host::ui::UnitBinder;

namespace {

class About : public host::ui::CodeUnit {
public:
    // The handlers capture this, so the unit has to stay alive as long as they can run.
    About(Form& form, UnitBinder& b) : form_(form) {
        b.on("#form", EventKind::KeyPhysical, [this](Event& e) { endOnF4(form_, e, Value()); });
        b.on("OKButton", EventKind::PushButton, [this](Event&) { form_.FormReturn(); });
    }

private:
    Form& form_;
};

}  // namespace

void registerAbout(host::ui::CodeRegistry& registry) {
    registry.add(kAboutUnit, [](Form& f, UnitBinder& b) { return std::make_unique<About>(f, b); });
}

}  // namespace launcher
