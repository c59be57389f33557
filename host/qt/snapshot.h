// A form's page painted to a PNG file at 96 dpi (needs a QGuiApplication);
// for a report's preview, its current page.
#pragma once

#include <string>

#include "host/ui/form.h"

namespace host::qt {

bool saveSnapshot(ui::Form& form, const std::string& file, std::string* reason);

}  // namespace host::qt
