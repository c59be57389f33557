// Design mode over the painted page: each object's outline and name, the
// selected object's marks, and the properties panel beside the page.
#pragma once

#include <QPainter>

#include "host/qt/form_layout.h"
#include "host/ui/form.h"

namespace host::qt {

void paintDesignOverlay(ui::Form& form, const Scale& s, QPainter& p);

}  // namespace host::qt
