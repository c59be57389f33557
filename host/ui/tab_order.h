// The order in which Tab and Shift+Tab walk a form's objects: the form
// file's `tabOrder` where it gives one, otherwise the objects' places, top
// to bottom and then left to right. A table frame is one stop in that order
// that Tab walks through field by field, left to right along its row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace host::ui {

class Form;
class UIObject;

// The objects that take the focus, in Tab order. Objects the form's
// `tabOrder` does not name follow the named ones, by their places.
std::vector<UIObject*> tabOrderOf(Form& form);

// The reason a `tabOrder` list does not fit its form (a name the form
// lacks, or an object that cannot take the focus) as a failure.
Result<> checkTabOrder(Form& form, const std::vector<std::string>& names);

}  // namespace host::ui
