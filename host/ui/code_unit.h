// Compiled code units of forms. A form file may name one (a script file
// names a compiled script instead: host/script/compiled_script.h); when the form
// opens, the host makes an instance of the unit for that form (its
// window-wide variables live in it) and the unit attaches its handlers to
// the form's objects by name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/ui/event.h"
#include "host/ui/object.h"

namespace host::ui {

class Form;

class CodeUnit {
public:
    virtual ~CodeUnit() = default;
};

// Attaches handlers by object name (letter case ignored); the form itself is
// named by its own name or "#form". A name the form lacks is an error that
// fails the open.
class UnitBinder {
public:
    explicit UnitBinder(Form& f) : form_(f) {}
    void on(const std::string& objectName, EventKind k, Handler h);
    // Attaches a unit's member function as the handler.
    template <class Unit>
    void on(const std::string& objectName, EventKind k, Unit* unit, void (Unit::*member)(Event&)) {
        on(objectName, k, [unit, member](Event& e) { (unit->*member)(e); });
    }
    const std::vector<std::string>& errors() const { return errors_; }
    // The object names handlers were attached to, as the unit gave them.
    const std::vector<std::string>& named() const { return named_; }
    Form& form() { return form_; }

private:
    Form& form_;
    std::vector<std::string> errors_;
    std::vector<std::string> named_;
};

using UnitFactory = std::function<std::unique_ptr<CodeUnit>(Form&, UnitBinder&)>;

class CodeRegistry {
public:
    void add(const std::string& name, UnitFactory f) { units_[name] = std::move(f); }
    const UnitFactory* find(const std::string& name) const;

private:
    std::map<std::string, UnitFactory> units_;
};

}  // namespace host::ui
