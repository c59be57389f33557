// The objects of a form's tree: adding children, calling their handlers, their
// places on the page, and finding objects by name or kind.
#include "host/ui/object.h"

#include <exception>

#include "host/core/text.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"

namespace host::ui {

// Takes ownership and returns a plain pointer to the child. Only the child itself gets form_;
// attachToForm sets it for a whole subtree.
UIObject* UIObject::add(std::unique_ptr<UIObject> child) {
    child->parent_ = this;
    child->form_ = form_;
    children_.push_back(std::move(child));
    return children_.back().get();
}

void UIObject::attachToForm(Form* f) {
    form_ = f;
    for (auto& c : children_) c->attachToForm(f);
}

const Handler* UIObject::handler(EventKind k) const {
    auto it = handlers_.find(k);
    return it == handlers_.end() ? nullptr : &it->second;
}

bool UIObject::call(Event& e) {
    const Handler* h = handler(e.kind());
    if (!h) return false;
    Handler copy = *h;  // the handler may replace itself
    bool wasIn = inNewValue;
    if (e.kind() == EventKind::NewValue) inNewValue = true;
    // Nothing a handler throws reaches the event loop; it is reported instead.
    std::string failure;
    try {
        copy(e);
    } catch (const std::exception& ex) {
        failure = ex.what();
    } catch (...) {
        failure = "unexpected failure";
    }
    // Restores the earlier value instead of clearing it, so a nested call leaves the flag set for
    // the outer handler still running.
    if (e.kind() == EventKind::NewValue) inNewValue = wasIn;
    if (!failure.empty() && form_ && form_->runtime())
        form_->runtime()->reportFailure(form_->hostName + " " + name_ + " " + eventKindName(e.kind()) + ": " + failure);
    // True means a handler was there, even if it threw.
    return true;
}

// Adds the offsets of the parents below the page: x 100 in a record at 50 in a frame at 1000 gives
// 1150. The page's own offset is left out.
Rect UIObject::pageRect() const {
    Rect r = rect;
    for (const UIObject* p = parent_; p && p->kind_ != ObjectKind::Page; p = p->parent_) {
        r.x += p->rect.x;
        r.y += p->rect.y;
    }
    return r;
}

bool UIObject::isFocusable() const {
    if (!tabStop) return false;
    return kind_ == ObjectKind::Field || kind_ == ObjectKind::DropDown || kind_ == ObjectKind::Button ||
           kind_ == ObjectKind::CheckBox;
}

UIObject* UIObject::enclosing(ObjectKind k) {
    for (UIObject* o = this; o; o = o->parent_)
        if (o->kind_ == k) return o;
    return nullptr;
}

// Direct children are compared before any deeper object, so a near name wins over a nested
// duplicate; among equals the first in form order is found.
UIObject* UIObject::find(const std::string& name) {
    for (auto& c : children_) {
        if (textEquals(c->name_, name, true)) return c.get();
    }
    for (auto& c : children_) {
        if (UIObject* o = c->find(name)) return o;
    }
    return nullptr;
}

void UIObject::forEach(const std::function<void(UIObject&)>& f) {
    // f must not add or remove children of the object being walked, since that can invalidate this
    // loop's iterators.
    for (auto& c : children_) {
        f(*c);
        c->forEach(f);
    }
}

UIObject* UIObject::list() {
    for (auto& c : children_)
        if (c->kind_ == ObjectKind::List) return c.get();
    return nullptr;
}

UIObject* UIObject::dropDownField() {
    if (kind_ == ObjectKind::DropDown) return this;
    if (kind_ == ObjectKind::List && parent_ && parent_->kind_ == ObjectKind::DropDown) return parent_;
    return nullptr;
}

UIObject* UIObject::itemsHolder() {
    UIObject* dd = dropDownField();
    // A list outside a drop-down keeps its own items.
    if (!dd) return kind_ == ObjectKind::List ? this : nullptr;
    UIObject* l = dd->list();
    return l ? l : dd;
}

}  // namespace host::ui
