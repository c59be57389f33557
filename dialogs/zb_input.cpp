// The name input dialog's compiled code unit: the name history paged with Up and
// Down, and the confirmed name kept once, its oldest other copy dropped.
#include "dialogs/zb_input.h"

#include "dialogs/dialogs.h"
#include "host/ui/form.h"
#include "host/ui/obj.h"
#include "startup/launcher_names.h"

namespace launcher {

using host::SmallInt;
using host::Value;
using host::ui::DataAction;
using host::ui::Event;
using host::ui::EventKind;
using host::ui::Form;
using host::ui::Obj;
using host::ui::UnitBinder;

namespace {

class NameInput : public host::ui::CodeUnit {
public:
    NameInput(Form& form, UnitBinder& b) : form_(form) {
        auto on = [&](const char* object, EventKind k, void (NameInput::*h)(Event&)) { b.on(object, k, this, h); };
        on("#form", EventKind::KeyPhysical, &NameInput::formKeyPhysical);
        on("Name", EventKind::Open, &NameInput::nameOpen);
        on("Name", EventKind::KeyPhysical, &NameInput::nameKeyPhysical);
        on("OKButton", EventKind::PushButton, &NameInput::okButton);
        on("CancelButton", EventKind::PushButton, &NameInput::cancelButton);
    }

private:
    Obj name() { return host::ui::objectOf(form_, "Name"); }

    void formKeyPhysical(Event& e) { endOnF4(form_, e, Value(SmallInt(0))); }

    // A new, empty entry after the last one, current and open for typing.
    void nameOpen(Event&) {
        Obj field = name();
        field.action(DataAction::DataEnd);
        field.action(DataAction::DataBeginEdit);
        field.action(DataAction::EditInsertLine);
        field.action(DataAction::DataNextRecord);
    }

    void nameKeyPhysical(Event& e) {
        switch (e.VCharCode()) {
            case host::ui::VK_UP: e.SetVCharCode(host::ui::VK_PRIOR); break;  // the previous entry
            case host::ui::VK_DOWN: e.SetVCharCode(host::ui::VK_NEXT); break;  // the next entry
            case host::ui::VK_RETURN: confirm(); break;                       // the key goes on as usual
            case host::ui::VK_INSERT: e.DisableDefault(); break;              // no entry is inserted by hand
            case host::ui::VK_DELETE:
                if (e.IsControlKeyDown()) e.DisableDefault();  // nor deleted
                break;
            default: break;
        }
    }

    // Enter: the first entry from the oldest on with the same name, when it
    // is not the confirmed one, is an older copy and goes; the confirmed
    // entry, one place further up then, becomes current again.
    void confirm() {
        Obj field = name();
        long n = field.recNo();
        // An empty name has no copies: searching for it would only find (and
        // drop) some other blank entry.
        if (!field.isBlank() && field.locate("Name", field.value()) && field.recNo() != n) {
            if (field.deleteRecord())
                field.moveToRecNo(n - 1);
            else
                field.moveToRecNo(n);
        }
        form_.FormReturn(Value(SmallInt(1)));
    }

    void okButton(Event&) { form_.FormReturn(Value(SmallInt(1))); }
    void cancelButton(Event&) { form_.FormReturn(Value(SmallInt(0))); }

    Form& form_;
};

}  // namespace

void registerNameInput(host::ui::CodeRegistry& registry) {
    registry.add(kNameInputUnit, [](Form& f, UnitBinder& b) { return std::make_unique<NameInput>(f, b); });
}

}  // namespace launcher
