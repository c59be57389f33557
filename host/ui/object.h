// The object tree of a form: page, texts, boxes, lines, fields, drop-down
// fields with their list, push buttons, check boxes, table frames with their
// header and record. One class carries every kind; each kind uses its part.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/value.h"
#include "host/ui/event.h"
#include "host/core/geometry.h"
#include "host/core/object_kind.h"

namespace host::ui {

class Form;
class Binding;

using host::ObjectKind;
using host::objectKindFromName;
using host::objectKindName;

using Handler = std::function<void(Event&)>;

// One line of a text object that sets each line in a font of its own.
struct TextLine {
    std::string text;
    Font font;
};

class UIObject {
public:
    UIObject(ObjectKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    ObjectKind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    Form* form() const { return form_; }
    UIObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<UIObject>>& children() const { return children_; }
    UIObject* add(std::unique_ptr<UIObject> child);
    // Makes this object and everything below it belong to a form.
    void attachToForm(Form* f);

    // Layout, as the form file gives it.
    Rect rect;
    std::string text;            // texts and captions
    std::vector<TextLine> lines;  // a text set line by line in several fonts
    Font font;
    std::optional<Color> fill;   // none: what lies behind shows through
    Frame frame;
    Color textColor;
    std::string alignment = "left";  // left, center, right
    bool alignmentSet = false;       // the form file gives the alignment
    bool tabStop = true;             // fields, buttons and check boxes take the focus
    bool statusLine = false;         // a text that shows the form's "Record n of m" line

    // Data: a field bound to a field of a table of the form's data model.
    std::string boundField;  // "" when unbound
    std::string table;       // the data-model table of a table frame or a standalone bound field
    bool readOnly = false;
    bool isBound() const { return !boundField.empty(); }

    // Handlers attached from the form's code unit.
    void setHandler(EventKind k, Handler h) { handlers_[k] = std::move(h); }
    const Handler* handler(EventKind k) const;
    bool hasHandler(EventKind k) const { return handler(k) != nullptr; }

    // Calls this object's own handler, as the host delivers an event or as a
    // program calls it directly; no default handling follows. False when the
    // object has no such handler.
    bool call(Event& e);

    // Absolute place on the page, in twips, for the template object (rows of
    // a table frame other than the first are offset by the frame).
    Rect pageRect() const;

    bool isFieldLike() const { return kind_ == ObjectKind::Field || kind_ == ObjectKind::DropDown; }
    bool isFocusable() const;

    // Value of an unbound field, a drop-down field or a check box.
    Value unboundValue;

    // The list of a drop-down field.
    std::vector<std::string> items;
    long selection = 0;  // 1-based; 0 when there is none

    // While a field is edited: the caret position (characters) and the
    // selected run of characters from selStart, selLength long.
    long caret = 0;
    long selStart = 0;
    long selLength = 0;

    // The nearest enclosing object of a kind (itself included).
    UIObject* enclosing(ObjectKind k);
    // A direct or deeper child by name (letter case ignored).
    UIObject* find(const std::string& name);
    // Every object below this one, depth first in form order.
    void forEach(const std::function<void(UIObject&)>& f);

    // The drop-down list's child, for a drop-down field.
    UIObject* list();
    // The drop-down field this object is or whose list it is; null otherwise.
    UIObject* dropDownField();
    // The object that keeps the items: a drop-down field's list (or the
    // field itself when it has none), a list; null for other objects.
    UIObject* itemsHolder();

    // The first row a table frame shows (1-based).
    long topRow = 1;

    // Set for a handler that runs right now (no nested newValue for it).
    bool inNewValue = false;

private:
    ObjectKind kind_;
    std::string name_;
    Form* form_ = nullptr;
    UIObject* parent_ = nullptr;
    std::vector<std::unique_ptr<UIObject>> children_;
    std::map<EventKind, Handler> handlers_;
};

}  // namespace host::ui
