// A program's reference to an object of an open form, as handlers use it:
// `form.obj("FSelect.FSRecord.Name").value()`. A name that reaches nothing
// gives an invalid reference; every operation on it fails (false, blank)
// and the failure is reported once, when the reference is made.
#pragma once

#include <string>
#include <vector>

#include "host/core/value.h"
#include "host/data/tcursor.h"
#include "host/ui/form.h"

namespace host::ui {

class Obj {
public:
    Obj() = default;
    Obj(Form* f, UIObject* o) : form_(f), obj_(o) {}

    bool valid() const { return form_ && obj_; }
    UIObject* raw() const { return obj_; }
    Form* form() const { return form_; }

    Value value() const { return valid() ? form_->value(*obj_) : Value(); }
    // The value as text (StrVal with the default formats of this moment).
    std::string text() const { return valid() ? form_->displayText(*obj_) : ""; }
    bool setValue(const Value& v) const { return valid() && form_->setValue(*obj_, v); }
    bool isBlank() const { return !valid() || form_->isBlank(*obj_); }
    bool action(DataAction a) const { return valid() && form_->action(*obj_, a); }
    bool moveTo() const { return valid() && form_->moveTo(*obj_); }
    bool moveToRecord(const data::TCursor& tc) const { return valid() && form_->moveToRecord(*obj_, tc); }
    bool moveToRecNo(long n) const { return valid() && form_->moveToRecNo(*obj_, n); }
    bool locate(const std::string& field, const Value& v) const { return valid() && form_->locate(*obj_, field, v); }
    bool deleteRecord() const { return valid() && form_->deleteRecord(*obj_); }
    long recNo() const { return valid() ? form_->recNo(*obj_) : 0; }
    bool setFilter(const std::vector<Value>& values) const { return valid() && form_->setFilter(*obj_, values); }
    bool readOnly() const { return valid() && obj_->readOnly; }
    bool setReadOnly(bool ro) const { return valid() && form_->setReadOnly(*obj_, ro); }

    long count() const { return valid() ? form_->listCount(*obj_) : 0; }
    bool setCount(long n) const { return valid() && form_->setListCount(*obj_, n); }
    long selection() const { return valid() ? form_->listSelection(*obj_) : 0; }
    bool setSelection(long n) const { return valid() && form_->setListSelection(*obj_, n); }
    std::string listValue() const { return valid() ? form_->listValue(*obj_) : ""; }
    bool setListValue(const std::string& t) const { return valid() && form_->setListValue(*obj_, t); }

    // Attaches a table cursor to the table this object shows, on its current record.
    bool attachCursor(data::TCursor& tc) const;

    // Calls this object's own handler directly (no default handling follows).
    bool call(Event& e) const { return valid() && obj_->call(e); }

private:
    Form* form_ = nullptr;
    UIObject* obj_ = nullptr;
};

// Finds an object of a form by name or dotted path; reports a miss.
Obj objectOf(Form& f, const std::string& path);

}  // namespace host::ui
