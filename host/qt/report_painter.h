// Paints a report's page: a pure function from the laid-out page to a
// painter whose units are twips (a PDF writer at 1440 dpi, a printer or an
// image scaled to the zoom). Fonts are sized in twips (a point is 20), so a
// page looks the same on every device; a text longer than its box is clipped.
#pragma once

#include <QImage>
#include <QPainter>

#include "host/report/report.h"
#include "host/report/report_layout.h"

namespace host::qt {

// Paints the page's items; the painter's units must be twips from the
// paper's top-left corner.
void paintReportPage(QPainter& p, const report::Page& page);

// The page as an image, `pixelsPerTwip` (1/15 at 100% and 96 dpi), white paper.
QImage reportPageImage(const report::Page& page, const report::Paper& paper, double pixelsPerTwip);

}  // namespace host::qt
