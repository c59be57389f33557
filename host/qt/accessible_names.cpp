// The names, children and shown texts of painted objects as a screen reader
// reads them. Everything here is read from the form without changing it:
// reading a row never moves the current row.
#include "host/qt/accessible_names.h"

#include <algorithm>
#include <climits>
#include <cstdlib>


namespace host::qt {

using ui::ObjectKind;
using ui::UIObject;

namespace {

const int kLabelGapTwips = 1500;   // how far left of a field its label may end
const int kLabelAboveTwips = 420;  // how far above a field its label may end
const int kLabelIndentTwips = 300;  // how far a label above may start from the field's left
const int kLabelSlackTwips = 30;

std::string trimmed(std::string s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

// A text's own words: its text, or its lines one after the other.
std::string textOf(const UIObject& t) {
    if (!t.lines.empty()) {
        std::string all;
        for (auto& l : t.lines) {
            std::string line = trimmed(l.text);
            if (line.empty()) continue;
            all += (all.empty() ? "" : "\n") + line;
        }
        return all;
    }
    return trimmed(t.text);
}

// The captions inside a button or check box, in form order.
std::string captionOf(UIObject& o) {
    std::string all = trimmed(o.text);
    for (auto& c : o.children()) {
        if (c->kind() != ObjectKind::Text) continue;
        std::string t = textOf(*c);
        if (!t.empty()) all += (all.empty() ? "" : " ") + t;
    }
    return all;
}

// A text that can label something: not a caption, a heading or a row's text.
bool standsAlone(UIObject& t) {
    for (UIObject* p = t.parent(); p; p = p->parent())
        if (p->kind() == ObjectKind::Button || p->kind() == ObjectKind::CheckBox || p->kind() == ObjectKind::TableFrame)
            return false;
    return !textOf(t).empty();
}

}  // namespace

AccessibleKind accessibleKindOf(UIObject& o) {
    switch (o.kind()) {
        case ObjectKind::Form: return AccessibleKind::Window;
        case ObjectKind::Page: return AccessibleKind::Group;
        case ObjectKind::Text: return AccessibleKind::Text;
        case ObjectKind::Box: return AccessibleKind::Group;
        case ObjectKind::Line: return AccessibleKind::Graphic;
        case ObjectKind::Field: return AccessibleKind::Field;
        case ObjectKind::DropDown: return AccessibleKind::ComboBox;
        case ObjectKind::List: return AccessibleKind::List;
        case ObjectKind::Button: return AccessibleKind::Button;
        case ObjectKind::CheckBox: return AccessibleKind::CheckBox;
        case ObjectKind::TableFrame: return frameColumns(o).size() == 1 ? AccessibleKind::List : AccessibleKind::Table;
        case ObjectKind::Header: return AccessibleKind::Group;
        case ObjectKind::Record: return AccessibleKind::Row;
        case ObjectKind::Computed:
        case ObjectKind::Aggregate: return AccessibleKind::Text;
    }
    return AccessibleKind::Graphic;
}

std::vector<UIObject*> accessibleChildren(UIObject& o) {
    std::vector<UIObject*> out;
    switch (o.kind()) {
        case ObjectKind::Button:
        case ObjectKind::CheckBox:
        case ObjectKind::TableFrame:
        case ObjectKind::DropDown:
        case ObjectKind::Field:
        case ObjectKind::List:
        case ObjectKind::Line:
            return out;
        default: break;
    }
    for (auto& c : o.children()) {
        // The page is no stop of its own: its objects are the window's.
        if (c->kind() == ObjectKind::Page) {
            auto inner = accessibleChildren(*c);
            out.insert(out.end(), inner.begin(), inner.end());
        } else {
            out.push_back(c.get());
        }
    }
    return out;
}

UIObject* labelOf(ui::Form& form, UIObject& o) {
    UIObject* page = form.page();
    if (!page) return nullptr;
    Rect r = o.pageRect();
    UIObject* best = nullptr;
    long bestDistance = LONG_MAX;
    page->forEach([&](UIObject& t) {
        if (t.kind() != ObjectKind::Text || &t == &o || !standsAlone(t)) return;
        Rect l = t.pageRect();
        long distance = LONG_MAX;
        bool sameLine = l.y < r.y + r.h && l.y + l.h > r.y;
        int right = l.x + l.w;
        if (sameLine && right <= r.x + kLabelSlackTwips && right >= r.x - kLabelGapTwips) distance = r.x - right;
        int bottom = l.y + l.h;
        if (bottom <= r.y + kLabelSlackTwips && bottom >= r.y - kLabelAboveTwips && std::abs(l.x - r.x) <= kLabelIndentTwips)
            distance = std::min<long>(distance, r.y - bottom);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &t;
        }
    });
    return best;
}

std::string accessibleName(ui::Form& form, UIObject& o) {
    std::string name;
    switch (o.kind()) {
        case ObjectKind::Button:
        case ObjectKind::CheckBox: name = captionOf(o); break;
        case ObjectKind::Text: name = textOf(o); break;
        case ObjectKind::Box: name = trimmed(o.text); break;
        case ObjectKind::Form: name = form.title; break;
        case ObjectKind::Field:
        case ObjectKind::DropDown:
        case ObjectKind::List:
        case ObjectKind::TableFrame:
            if (UIObject* label = labelOf(form, o)) name = textOf(*label);
            break;
        default: break;
    }
    // A label ends with its colon on the screen, not in what is said.
    if (!name.empty() && name.back() == ':') name = trimmed(name.substr(0, name.size() - 1));
    return name.empty() ? o.name() : name;
}

std::vector<UIObject*> frameColumns(UIObject& frame) {
    std::vector<UIObject*> cols;
    for (auto& c : frame.children()) {
        if (c->kind() != ObjectKind::Record) continue;
        c->forEach([&](UIObject& f) {
            if (f.isFieldLike() || f.kind() == ObjectKind::CheckBox) cols.push_back(&f);
        });
        break;
    }
    std::stable_sort(cols.begin(), cols.end(), [](UIObject* a, UIObject* b) { return a->rect.x < b->rect.x; });
    return cols;
}

std::string columnHeading(UIObject& frame, UIObject& column) {
    Rect c = column.pageRect();
    std::string heading;
    for (auto& h : frame.children()) {
        if (h->kind() != ObjectKind::Header) continue;
        h->forEach([&](UIObject& t) {
            if (t.kind() != ObjectKind::Text || !heading.empty()) return;
            Rect r = t.pageRect();
            if (r.x < c.x + c.w && r.x + r.w > c.x) heading = textOf(t);
        });
    }
    return heading;
}

std::string cellText(ui::Form& form, UIObject& frame, UIObject& field, long row) {
    ui::Binding* b = form.binding(frame);
    if (!b || row < 1 || row > b->rowCount()) return "";
    if (row == b->currentRow() && (form.editor().typed(field) || !field.isBound())) return form.displayText(field);
    auto values = b->rows(row, 1);
    if (!values || values->empty()) return "";  // an unreadable row reads as empty
    const data::Record& r = values->front();
    auto idx = b->structure().fieldIndex(field.boundField);
    if (!idx || *idx >= static_cast<int>(r.size())) return "";
    return form.valueText(r[*idx], b->structure().fields[*idx].type);
}

bool acceptsTyping(ui::Form& form, UIObject& field) {
    if (form.mode != ui::FormMode::Run || !field.isFieldLike() || field.readOnly) return false;
    if (!field.isBound()) return true;
    ui::Binding* b = form.binding(field);
    return b && b->editMode();
}

}  // namespace host::qt
