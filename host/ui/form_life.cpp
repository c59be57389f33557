// A form's life as the runtime orchestrates it: prepared (tables bound, code
// attached), opened with its open sequence, waited for, closed.
#include "host/core/text.h"
#include "host/data/table_access.h"
#include "host/ui/code_unit.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace {

// Undoes what a preparation did so far unless it is told it is done.
struct FilesTaken {
    data::FilesInUse& inUse;
    std::vector<std::filesystem::path> files;
    bool kept = false;
    // Runs on each early return from prepare and gives back the entries added so far; once kept is
    // set, the entries stay.
    ~FilesTaken() {
        if (kept) return;
        for (const auto& f : files) inUse.remove(f);
    }
    void add(const std::filesystem::path& f) {
        inUse.add(f);
        files.push_back(f);
    }
};

}  // namespace

// The bindings are built in a local map and moved into bindings_ only when each table of the data
// model has passed, so a failure in the loop leaves bindings_ as it was. A failure in the code
// unit comes later and has to clear bindings_ itself.
Result<> Form::prepare(const CodeRegistry& code, data::FilesInUse& inUse) {
    FilesTaken taken{inUse, {}};
    std::map<std::string, std::unique_ptr<Binding>> bindings;
    for (const DataModelTable& dm : dataModel) {
        auto file = runtime_->resolve(dm.table, data::kTableExt);
        if (!file) return fail("the table " + dm.table + " of the data model cannot be reached");
        auto cursor = data::openTable(*file);
        if (!cursor) return fail("the table " + dm.table + " of the data model cannot be opened: " + cursor.reason());
        for (auto& [field, type] : dm.fields) {
            auto idx = (*cursor)->structure().fieldIndex(field);
            if (!idx) return fail("the table " + dm.table + " has no field " + field);
            // A type text that does not parse is not checked, and only the type code is compared:
            // a field of the right type but another width passes.
            auto want = data::FieldType::parse(type);
            if (want && want->code != (*cursor)->structure().fields[*idx].type.code)
                return fail("the field " + field + " of " + dm.table + " is not of type " + type);
        }
        // Counted as in use only after the table opened and its fields matched, so a table that
        // fails its checks is never entered.
        taken.add(*file);
        bindings[foldCase(dm.table)] = std::make_unique<Binding>(dm.table, *file, std::move(cursor.value()));
    }
    bindings_ = std::move(bindings);
    // Needs bindings_ in place, since it looks up the type of each field's column.
    if (mode == FormMode::Run) alignNumbersRight();
    if (mode == FormMode::Run && !codeUnit.empty()) {
        const UnitFactory* factory = code.find(codeUnit);
        if (!factory) {
            bindings_.clear();
            return fail("the code unit " + codeUnit + " of the form is not known");
        }
        UnitBinder binder(*this);
        // The factory attaches the code through the binder, which collects errors instead of
        // stopping; the first one is reported and the half-attached unit is dropped.
        unit_ = (*factory)(*this, binder);
        if (!binder.errors().empty()) {
            unit_.reset();
            bindings_.clear();
            return fail(binder.errors().front());
        }
    }
    if (!file.empty()) taken.add(file);
    // From here on the entries in inUse belong to the form, and close removes them.
    taken.kept = true;
    return {};
}

void Form::alignNumbersRight() {
    // A number field shows its digits at the right, as a table view does,
    // unless the form file sets the field's alignment.
    root_->forEach([this](UIObject& o) {
        if (!o.isFieldLike() || !o.isBound() || o.alignmentSet) return;
        Binding* b = binding(o);
        if (!b) return;
        auto idx = b->structure().fieldIndex(o.boundField);
        if (idx && b->structure().fields[*idx].type.isNumber()) o.alignment = "right";
    });
}

// Sets the flag that runOpenSequence tests between events, so it has to come first: with open_
// false the sequence would stop after the form's own Open event.
void Form::markOpen(long order) {
    open_ = true;
    openedAs = order;
}

// Handlers run in a fixed order: the form's Open, then each object's Open, then the startup
// values, then the first focus. A handler may close the form, so open_ is tested before each
// further step.
void Form::runOpenSequence() {
    if (mode == FormMode::Design) return;
    Event formOpen(EventKind::Open, root_.get());
    fire(*root_, formOpen);
    std::vector<UIObject*> all;
    // The objects are listed first and the events fired afterwards, so no handler runs in the
    // middle of the walk through the tree.
    root_->forEach([&](UIObject& o) { all.push_back(&o); });
    for (UIObject* o : all) {
        if (!open_) return;
        Event e(EventKind::Open, o);
        fire(*o, e);
    }
    for (UIObject* o : all) {
        if (!open_) return;
        if (o->isFieldLike()) deliverNewValue(*o, ValueReason::StartupValue);
    }
    // A focus that a handler has already set is kept; otherwise the first object in tab order gets
    // it, and a form with no tab stops stays without focus.
    if (open_ && !input_.focus()) {
        auto order = tabOrder();
        if (!order.empty()) input_.setFocus(order.front()).discard();
    }
}

// A second call returns at once, so the entries in inUse are removed once. The rows are posted
// while the form still counts as open.
void Form::close(data::FilesInUse& inUse) {
    if (!open_) return;
    if (mode == FormMode::Run) rows_.postRowsOnClose();
    open_ = false;
    for (auto& [name, b] : bindings_) inUse.remove(b->file());
    if (!file.empty()) inUse.remove(file);
}

// Hands over the value given to FormReturn and clears the flag, so the next call gives an empty
// Value unless FormReturn ran again.
Value Form::endWait() {
    Value v = returned_ ? returnValue_ : Value();
    returned_ = false;
    return v;
}

}  // namespace host::ui
