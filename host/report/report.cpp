// The report tree's small lookups: the names of object kinds in report files and
// the names of bands.
#include "host/report/report.h"

#include "host/core/text.h"

namespace host::report {

std::string Report::bandName(BandKind k, int group) const {
    // A group outside 0 to groups.size() - 1, such as the default -1, gives an empty field, so the
    // title becomes "Group Header: " instead of reading past the vector.
    auto groupField = [&] { return group >= 0 && group < static_cast<int>(groups.size()) ? groups[group].field : ""; };
    switch (k) {
        case BandKind::ReportHeader: return "Report Header";
        case BandKind::PageHeader: return "Page Header";
        case BandKind::GroupHeader: return "Group Header: " + groupField();
        case BandKind::Detail: return "Detail";
        case BandKind::GroupFooter: return "Group Footer: " + groupField();
        case BandKind::PageFooter: return "Page Footer";
        case BandKind::ReportFooter: return "Report Footer";
    }
    return "";
}

}  // namespace host::report
