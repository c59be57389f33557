// The rows of a form's tables: leaving a row (its typing converted, canDepart
// run, the record posted after the record check), moving to another, the
// table actions, locating, deleting and filtering records, and keeping the
// current row in view. A form owns one; programs reach it through the form.
#pragma once

#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"

namespace host::data {
class TCursor;
}

namespace host::ui {

class Binding;
class Form;
class UIObject;
enum class DataAction;

class RowControl {
public:
    explicit RowControl(Form& form) : form_(form) {}
    RowControl(const RowControl&) = delete;
    RowControl& operator=(const RowControl&) = delete;

    // ---- what programs ask of the form's rows
    Result<> action(UIObject& o, DataAction a);
    Result<> moveToRecNo(UIObject& o, long n);
    Result<> moveToRecord(UIObject& o, const data::TCursor& tc);
    Result<> locate(UIObject& o, const std::string& field, const Value& v);
    Result<> deleteRecord(UIObject& o);
    Result<> setFilter(UIObject& o, const std::vector<Value>& values);

    // ---- what the form's input does with them
    // Makes row `row` (of all rows, 1-based) current, leaving the current one first.
    Result<> moveRow(UIObject& o, long row);
    // canDepart and the post; a failure keeps the row (and says why).
    Result<> leaveRow(Binding& b);
    // The record check, then the post; `report` says a failure to the user.
    Result<> postRow(Binding& b, bool report);
    void runCanDepart(Binding& b);
    // canDepart and post of every row at closing; a row that can't be posted is dropped.
    void postRowsOnClose();
    // The frames showing the binding scroll so that its current row shows.
    void ensureVisible(Binding& b);
    // The focused field, when it shows the binding, arrives at its new row.
    void arriveIfFocused(Binding& b);
    void deliverArrive(UIObject& field);

private:
    Form& form_;
};

}  // namespace host::ui
