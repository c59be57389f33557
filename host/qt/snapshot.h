// A form's page painted to a PNG file at 96 dpi (needs a QGuiApplication);
// for a report's preview, its current page.
#pragma once

#include <string>

#include "host/core/result.h"
#include "host/ui/form.h"

namespace host::qt {

Result<> saveSnapshot(ui::Form& form, const std::string& file);

}  // namespace host::qt
