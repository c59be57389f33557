// A form's rows as programs reach them (the work is the form's row
// control's), its status line and FormReturn.
#include "host/ui/form.h"

namespace host::ui {

Result<> Form::action(UIObject& o, DataAction a) { return rows_.action(o, a); }
Result<> Form::moveToRecNo(UIObject& o, long n) { return rows_.moveToRecNo(o, n); }
Result<> Form::moveToRecord(UIObject& o, const data::TCursor& tc) { return rows_.moveToRecord(o, tc); }
Result<> Form::locate(UIObject& o, const std::string& field, const Value& v) { return rows_.locate(o, field, v); }
Result<> Form::deleteRecord(UIObject& o) { return rows_.deleteRecord(o); }
Result<> Form::setFilter(UIObject& o, const std::vector<Value>& values) { return rows_.setFilter(o, values); }

// Gives 0 for an object that has no table behind it.
long Form::recNo(UIObject& o) {
    Binding* b = binding(o);
    return b ? b->currentRow() : 0;
}

std::string Form::statusText() {
    Binding* b = focus() ? binding(*focus()) : nullptr;
    // Without a focus, or with the focus on an unbound object, a form with exactly one table still
    // shows that table's record; with two tables the line stays empty, as neither can be
    // preferred.
    if (!b && bindings_.size() == 1) b = bindings_.begin()->second.get();
    if (!b) return "";
    return "Record " + std::to_string(b->currentRow()) + " of " + std::to_string(b->rowCount()) + " (" +
           (b->editMode() ? "Edit" : "Browse") + ")";
}

// Only keeps the value for endWait and does not close the form; a later call before endWait
// replaces the earlier value.
void Form::FormReturn(const Value& v) {
    returned_ = true;
    returnValue_ = v;
}

}  // namespace host::ui
