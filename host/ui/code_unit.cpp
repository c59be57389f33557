// Attaching a compiled unit's handlers to a form's objects by name (a name
// the form lacks is an error that fails the open), and finding units by name.
#include "host/ui/code_unit.h"

#include "host/core/text.h"
#include "host/ui/form.h"

namespace host::ui {

void UnitBinder::on(const std::string& objectName, EventKind k, Handler h) {
    // Recorded before the lookup, so named() also holds names the form lacks.
    named_.push_back(objectName);
    UIObject* target = nullptr;
    if (objectName == "#form" || textEquals(objectName, form_.name(), true))
        target = &form_.root();
    else
        target = form_.object(objectName);
    if (!target) {
        errors_.push_back("the form has no object " + objectName + " for its " + eventKindName(k) + " handler");
        return;
    }
    target->setHandler(k, std::move(h));
}

const UnitFactory* CodeRegistry::find(const std::string& name) const {
    // The map orders keys by exact case, so a case-blind match has to scan.
    for (auto& [n, f] : units_)
        if (textEquals(n, name, true)) return &f;
    return nullptr;
}

}  // namespace host::ui
