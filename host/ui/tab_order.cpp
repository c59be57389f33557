// The order in which Tab walks a form's objects, from the file's tabOrder or
// from the objects' places, and the check that a tabOrder names real objects.
#include "host/ui/tab_order.h"

#include <algorithm>

#include "host/ui/form.h"

namespace host::ui {

namespace {

bool takesFocus(const UIObject& o) { return o.isFocusable() && o.kind() != ObjectKind::List; }

// Earlier on the page: higher up, then further left.
bool placedBefore(const UIObject* a, const UIObject* b) {
    Rect ra = a->pageRect(), rb = b->pageRect();
    if (ra.y != rb.y) return ra.y < rb.y;
    return ra.x < rb.x;
}

// The objects an entry of the order stands for: a table frame (or its
// record) its fields left to right (those that can be typed into, when it
// has such), a field, button or check box itself, a
// box what it holds by place.
std::vector<UIObject*> stopsOf(UIObject& o) {
    std::vector<UIObject*> stops;
    if (takesFocus(o) && o.kind() != ObjectKind::TableFrame && o.kind() != ObjectKind::Record) {
        stops.push_back(&o);
        return stops;
    }
    o.forEach([&](UIObject& c) {
        if (takesFocus(c)) stops.push_back(&c);
    });
    // In a table frame Tab goes to the fields that can be typed into, while it has any.
    if (o.enclosing(ObjectKind::TableFrame) &&
        std::any_of(stops.begin(), stops.end(), [](UIObject* s) { return !s->readOnly; }))
        std::erase_if(stops, [](UIObject* s) { return s->readOnly; });
    std::stable_sort(stops.begin(), stops.end(), placedBefore);
    return stops;
}

// The units Tab walks by place: each table frame as one, and every object
// that takes the focus outside a frame.
std::vector<UIObject*> unitsByPlace(UIObject& page) {
    std::vector<UIObject*> units;
    page.forEach([&](UIObject& o) {
        UIObject* frame = o.parent() ? o.parent()->enclosing(ObjectKind::TableFrame) : nullptr;
        if (frame) return;  // reached through its frame
        if (o.kind() == ObjectKind::TableFrame || takesFocus(o)) units.push_back(&o);
    });
    std::stable_sort(units.begin(), units.end(), placedBefore);
    return units;
}

}  // namespace

std::vector<UIObject*> tabOrderOf(Form& form) {
    std::vector<UIObject*> order;
    UIObject* page = form.page();
    if (!page) return order;
    auto add = [&](UIObject& unit) {
        for (UIObject* s : stopsOf(unit))
            if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
    };
    for (const std::string& name : form.tabOrderNames)
        if (UIObject* o = form.object(name)) add(*o);
    for (UIObject* unit : unitsByPlace(*page)) add(*unit);
    return order;
}

Result<> checkTabOrder(Form& form, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        UIObject* o = form.object(name);
        if (!o) return fail("the tab order names " + name + ", which the form lacks");
        if (stopsOf(*o).empty()) return fail("the tab order names " + name + ", which cannot take the focus");
    }
    return {};
}

}  // namespace host::ui
