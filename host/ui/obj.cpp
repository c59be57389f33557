// Programs' references to the objects of open forms, found by dotted name;
// a name that reaches nothing is reported once and every use of it fails.
#include "host/ui/obj.h"

#include "host/ui/runtime.h"

namespace host::ui {

bool Obj::attachCursor(data::TCursor& tc) const {
    if (!valid()) return false;
    Binding* b = form_->binding(*obj_);
    if (!b) return false;
    return tc.attach(b->cursor()).ok();
}

Obj objectOf(Form& f, const std::string& path) {
    UIObject* o = f.object(path);
    if (!o && f.runtime()) f.runtime()->reportFailure("the form " + f.hostName + " has no object " + path);
    return Obj(&f, o);
}

}  // namespace host::ui
