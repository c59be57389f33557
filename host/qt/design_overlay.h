// Design mode over the painted page: each object's outline and name, the
// selected objects' marks, where a drag would put them, and the properties
// panel beside the page with the field list below it.
#pragma once

#include <QPainter>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/qt/form_layout.h"
#include "host/ui/form.h"

namespace host::qt {

// The lines the properties panel shows for the selected object (name, value).
std::vector<std::pair<std::string, std::string>> designPanelRows(ui::Form& form);

void paintDesignOverlay(ui::Form& form, const Scale& s, QPainter& p);

// The property whose row of the panel is at this point of the painted page
// (pixels), if any.
std::optional<std::string> propertyAt(ui::Form& form, const Scale& s, QPoint at, const QPaintDevice* device);

// The field list's field (its table's label and its name) at this point, if any.
std::optional<std::pair<std::string, std::string>> fieldAt(ui::Form& form, const Scale& s, QPoint at,
                                                           const QPaintDevice* device);

}  // namespace host::qt
