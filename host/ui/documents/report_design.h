// The design view of a report: its bands one under the other, each a strip
// with its name ("Page Header", "Group Header: Customer", "Detail", ...) over
// the band's area, and the band's objects inside it, named as in the file and
// showing what they print ("[Amount]", "Sum(Amount) over group",
// "Page {PageNumber} of {PageCount}"). It is a form in design mode, so the
// desktops outline and name its objects as for any form.
#pragma once

#include <memory>
#include <string>

#include "host/report/report.h"
#include "host/ui/documents/design_session.h"
#include "host/ui/form.h"

namespace host::ui {

inline constexpr int kBandStripTwips = 270;

std::unique_ptr<Form> buildReportDesign(const report::Report& r, const std::string& hostName);

// The bands of the design view as places objects are added to.
std::vector<BandPlace> bandPlaces(const report::Report& r);

// What an object shows in the design view.
std::string designText(const report::ReportObject& o);

}  // namespace host::ui
