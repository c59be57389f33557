// A form's operations as programs call them: values of its objects, moves
// and edits of its tables' rows, and the lists of its drop-down fields.
#include "host/ui/form.h"

#include "host/ui/documents/design_session.h"

#include <algorithm>
#include <sstream>

#include "host/core/text.h"
#include "host/core/value_text.h"
#include "host/ui/code_unit.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace {
// Empty parts are kept rather than dropped: "a..b" gives "a", "" and "b", and an empty path gives
// one empty part. object() relies on this to turn down such paths.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '.') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}
}  // namespace

std::optional<DataAction> dataActionFromName(const std::string& name) {
    static const std::pair<const char*, DataAction> names[] = {
        {"DataBegin", DataAction::DataBegin},         {"DataEnd", DataAction::DataEnd},
        {"DataBeginEdit", DataAction::DataBeginEdit}, {"DataEndEdit", DataAction::DataEndEdit},
        {"DataNextRecord", DataAction::DataNextRecord}, {"DataPriorRecord", DataAction::DataPriorRecord},
        {"EditInsertLine", DataAction::EditInsertLine}, {"EditDeleteLine", DataAction::EditDeleteLine},
    };
    for (auto& [n, a] : names)
        if (textEquals(n, name, true)) return a;
    return std::nullopt;
}

// A root exists from construction on, because root() and name() dereference it without a check.
// takeTree() ends that: afterwards the form has no root until setTree() gives it one.
Form::Form() : root_(std::make_unique<UIObject>(ObjectKind::Form, "form")) { root_->attachToForm(this); }
// Defined here because the header only forward-declares CodeUnit, and destroying the unique_ptr
// that holds one needs the complete type.
Form::~Form() = default;

void Form::setTree(std::unique_ptr<UIObject> root) {
    root_ = std::move(root);
    root_->attachToForm(this);
    // The assignment to root_ has destroyed the old objects, so a focus or edited field remembered
    // from them would dangle. Keep this call whenever the root is replaced.
    input_.forgetObjects();
}

std::vector<Binding*> Form::bindings() {
    std::vector<Binding*> out;
    for (auto& [name, b] : bindings_) out.push_back(b.get());
    return out;
}

// Looks at the root's direct children only. The result is null while no page has been added, so
// callers such as framesOn() check it.
UIObject* Form::page() {
    for (auto& c : root_->children())
        if (c->kind() == ObjectKind::Page) return c.get();
    return nullptr;
}

bool Form::fire(UIObject& o, Event& e) {
    if (mode == FormMode::Design || !o.hasHandler(e.kind())) return false;
    // The scope is optional because a form without a runtime still calls its handlers. It is
    // declared outside the if so that it lasts until the handler has returned.
    std::optional<Runtime::HandlerScope> scope;
    if (runtime_) scope.emplace(*runtime_);
    o.call(e);
    return true;
}

// ---------------------------------------------------------------- objects

UIObject* Form::object(const std::string& path) {
    // Each part is looked up below the object found for the part before it. With a form named
    // Orders, "Orders.Page.Name" starts at the root, then finds Page, then Name; plain "Name" is
    // searched from the root straight away.
    auto parts = splitPath(path);
    UIObject* cur = nullptr;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p.empty()) return nullptr;
        if (i == 0) {
            // Tested before the search, so the form's own name wins over an object of the same
            // name. Further on in a path neither the form's name nor "#form" has this meaning.
            if (textEquals(p, root_->name(), true) || p == "#form") {
                cur = root_.get();
                continue;
            }
            cur = root_->find(p);
        } else {
            cur = cur->find(p);
        }
        if (!cur) return nullptr;
    }
    return cur;
}

UIObject* Form::frameOf(const UIObject& o) {
    // The walk starts at the object itself, so a table frame is its own frame.
    for (UIObject* p = const_cast<UIObject*>(&o); p; p = p->parent())
        if (p->kind() == ObjectKind::TableFrame) return p;
    return nullptr;
}

Binding* Form::bindingForTable(const std::string& table) {
    Binding* b = nullptr;
    if (table.empty()) {
        // An object without a table name means the form's single table. With no table or with
        // several the choice would be a guess, so the result stays null.
        if (bindings_.size() == 1) b = bindings_.begin()->second.get();
    } else {
        // A form has a few tables: comparing their names costs less than
        // folding the one asked for (each field shown asks).
        for (auto& [folded, binding] : bindings_)
            if (textEquals(folded, table, true)) {
                b = binding.get();
                break;
            }
    }
    // Rows are re-read when another handle changed the table.
    if (b) b->refreshIfChanged();
    return b;
}

Binding* Form::binding(const UIObject& o) {
    if (o.kind() == ObjectKind::TableFrame) return bindingForTable(o.table);
    // The frame is asked before the object's own table, so a field inside a frame follows the
    // frame's table even when it names another one.
    if (UIObject* frame = frameOf(o)) return bindingForTable(frame->table);
    if (o.isBound()) return bindingForTable(o.table);
    return nullptr;
}

long Form::rowsShown(const UIObject& o) {
    const UIObject* frame = o.kind() == ObjectKind::TableFrame ? &o : frameOf(o);
    if (!frame) return 1;
    for (auto& c : frame->children()) {
        // A record without height is skipped, which also keeps the division from dividing by zero.
        // A frame 100 high whose record starts at 20 and is 15 high shows (100 - 20) / 15 = 5
        // whole rows; a frame too low for one row still counts 1.
        if (c->kind() == ObjectKind::Record && c->rect.h > 0)
            return std::max<long>(1, (frame->rect.h - c->rect.y) / c->rect.h);
    }
    return 1;
}

bool Form::rowShown(const UIObject& o, long row) {
    const UIObject* frame = o.kind() == ObjectKind::TableFrame ? &o : frameOf(o);
    Binding* b = binding(frame ? *frame : o);
    if (!b || row < 1 || row > rowsShown(o)) return false;
    long top = frame ? frame->topRow : 1;
    // Turns the row on screen into a row of the table: with topRow 5, screen row 3 is table row 7,
    // shown when the binding counts at least 7 rows.
    return top + row - 1 <= b->rowCount();
}

std::vector<UIObject*> Form::framesOn(Binding& b) {
    std::vector<UIObject*> out;
    if (!page()) return out;
    page()->forEach([&](UIObject& o) {
        // Compares bindings, not names, so a frame that leaves its table out still matches when
        // the form has a single table. Each lookup may also re-read that table's rows.
        if (o.kind() == ObjectKind::TableFrame && bindingForTable(o.table) == &b) out.push_back(&o);
    });
    return out;
}

// ---------------------------------------------------------------- values

Value Form::storedValue(UIObject& o) {
    switch (o.kind()) {
        case ObjectKind::Field:
        case ObjectKind::DropDown:
            if (o.isBound()) {
                Binding* b = binding(o);
                if (!b) return Value();
                // A table or field that cannot be found reads as an empty value here, not as an
                // error; setValue() is where a missing table is reported.
                auto v = b->fieldValue(o.boundField);
                return v ? *v : Value();
            }
            return o.unboundValue;
        case ObjectKind::CheckBox: return o.unboundValue;
        case ObjectKind::List: return Value(listValue(o));
        case ObjectKind::Text: return Value(o.text);
        default: return Value();
    }
}

std::string Form::storedText(UIObject& o) {
    // A bound field's binding is looked up once, for its value and for the
    // decimals of its field.
    if ((o.kind() == ObjectKind::Field || o.kind() == ObjectKind::DropDown) && o.isBound()) {
        Binding* b = binding(o);
        if (!b) return "";
        const data::Structure& s = b->structure();
        auto idx = s.fieldIndex(o.boundField);
        if (!idx) return "";
        auto v = b->fieldValue(o.boundField);
        return valueText(v ? *v : Value(), s.fields[*idx].type);
    }
    return valueText(storedValue(o));
}

int Form::thisYear() const { return (runtime_ ? runtime_->clock() : Clock()).Today().year; }

std::string Form::valueText(const Value& v, const data::FieldType& type) const {
    // Comes before any formatting, so blank and undefined values show as empty text with or
    // without a runtime.
    if (v.isBlank() || v.isUndefined()) return "";
    const int decimals = type.decimals;
    if (runtime_) return runtime_->formats().StrVal(v, decimals);
    // Without a runtime there are no display formats: a number gets its field's decimals, and a
    // negative count leaves it to plainText.
    if (decimals >= 0 && v.kind() == Value::Kind::Number) return fixedText(v.asNumber(), decimals);
    return plainText(v);
}

Value Form::value(UIObject& o) {
    // A bound field being typed into gives what is typed, converted when it
    // converts (handlers see the buffer), else the text itself.
    if (input_.editor().typed(o) && o.isBound()) {
        const std::string& typed = input_.editor().buffer();
        // Spaces alone count as a blank value, not as a text of spaces.
        if (trim(typed).empty()) return Value();
        if (Binding* b = binding(o)) {
            if (auto idx = b->structure().fieldIndex(o.boundField)) {
                static const Formats plain;
                const Formats& formats = runtime_ ? runtime_->formats() : plain;
                auto v = valueFromText(typed, b->structure().fields[*idx].type.code, formats, o.boundField, thisYear());
                if (v) return *v;
            }
        }
        // Reached when the table or field is missing or the text does not convert, so a caller may
        // get a string from a field of another type while the user is typing.
        return Value(typed);
    }
    return storedValue(o);
}

std::string Form::displayText(UIObject& o) {
    // Unlike value(), this takes the buffer for an unbound field too.
    if (input_.editor().typed(o)) return input_.editor().buffer();
    return storedText(o);
}

bool Form::isBlank(UIObject& o) {
    Value v = value(o);
    return v.isBlank() || (v.isString() && v.asString().empty());
}

// setValue() stores first and calls this afterwards, so a handler that assigns to its own field
// changes the value without starting a second event.
void Form::deliverNewValue(UIObject& field, ValueReason r) {
    if (field.inNewValue) return;  // no nested newValue while its own handler runs
    Event e(EventKind::NewValue, &field);
    e.SetReason(r);
    fire(field, e);
}

Result<> Form::setValue(UIObject& o, const Value& v) {
    if (mode == FormMode::Design) return fail("the form is in design mode");
    switch (o.kind()) {
        case ObjectKind::Field:
        case ObjectKind::DropDown: {
            if (o.readOnly) return fail("the field " + o.name() + " is read-only");
            if (o.isBound()) {
                Binding* b = binding(o);
                if (!b) return fail("the field " + o.name() + " has no table");
                // A refused value returns from here, before the user's typing, the caret or the
                // selection is touched, and no event is sent.
                HOST_TRY(b->setFieldValue(o.boundField, v));
            } else {
                o.unboundValue = v;
            }
            // A program's assignment replaces what the user was typing.
            input_.valueSet(o);
            // Measured after valueSet(), so the caret lands behind the newly assigned text and not
            // at the length of what was typed before.
            o.caret = Size(displayText(o));
            o.selLength = 0;
            deliverNewValue(o, ValueReason::EditValue);
            return {};
        }
        case ObjectKind::CheckBox:
            if (!v.isLogical()) return fail("a check box takes True or False");
            o.unboundValue = v;
            deliverNewValue(o, ValueReason::EditValue);
            return {};
        case ObjectKind::Text:
            o.text = v.isString() ? v.asString() : plainText(v);
            return {};
        // Assigning to a list rewrites the text of its selected item; it does not select the item
        // with that text.
        case ObjectKind::List: return setListValue(o, v.isString() ? v.asString() : plainText(v));
        default: return fail("the object " + o.name() + " has no value");
    }
}

Result<> Form::setReadOnly(UIObject& o, bool ro) {
    o.readOnly = ro;
    return {};
}

// ---------------------------------------------------------------- lists

long Form::listCount(UIObject& o) {
    UIObject* h = o.itemsHolder();
    return h ? static_cast<long>(h->items.size()) : 0;
}

Result<> Form::setListCount(UIObject& o, long n) {
    UIObject* h = o.itemsHolder();
    if (!h) return fail("the object " + o.name() + " has no list");
    if (n < 0) return fail("a list count cannot be negative");
    h->items.resize(static_cast<size_t>(n));
    // Shrinking pulls the selection back to the last item: 5 items with item 5 selected, cut to 3,
    // select item 3, and cut to 0 leave selection 0, none. Growing adds empty items and leaves the
    // selection alone.
    if (h->selection > n) h->selection = n;
    return {};
}

long Form::listSelection(UIObject& o) {
    UIObject* h = o.itemsHolder();
    return h ? h->selection : 0;
}

Result<> Form::setListSelection(UIObject& o, long n) {
    UIObject* h = o.itemsHolder();
    if (!h) return fail("the object " + o.name() + " has no list");
    // One place past the end is allowed as the spot for a new item: with 3 items, 4 is accepted
    // and 5 is refused.
    if (n < 1 || n > static_cast<long>(h->items.size()) + 1) return fail("no list item " + std::to_string(n));
    h->selection = n;
    return {};
}

std::string Form::listValue(UIObject& o) {
    UIObject* h = o.itemsHolder();
    // The place past the end is a legal selection but holds no item yet, so it reads as empty
    // text.
    if (!h || h->selection < 1 || h->selection > static_cast<long>(h->items.size())) return "";
    return h->items[h->selection - 1];
}

Result<> Form::setListValue(UIObject& o, const std::string& text) {
    UIObject* h = o.itemsHolder();
    if (!h) return fail("the object " + o.name() + " has no list");
    // Appends when the selection is one past the end. The selection does not move: with 3 items
    // and selection 4 the first call adds item 4, and a second call overwrites it. A program
    // filling a list selects the next place before each value.
    if (h->selection == static_cast<long>(h->items.size()) + 1) {
        h->items.push_back(text);
        return {};
    }
    if (h->selection < 1) return fail("the list has no selected item");
    h->items[h->selection - 1] = text;
    return {};
}

}  // namespace host::ui
