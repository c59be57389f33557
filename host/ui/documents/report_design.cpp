// A report's design view: its bands as strips on one page, each with the
// report's objects placed as the report gives them.
#include "host/ui/documents/report_design.h"

#include "host/ui/form_file.h"

namespace host::ui {

using report::BandKind;
using report::ReportObject;

// Draws a report as a form: one strip per band, stacked from the top of the page, with the band's
// objects as children of the strip. designText gives the text that stands for an object's data,
// such as a field's name in brackets, and designObject places it. bandPlaces lists the same bands
// with their paths in the file. It must keep the same offsets and band names as buildReportDesign,
// or a point in the view would no longer match its place in the band.
std::string designText(const ReportObject& o) {
    std::string field = o.table.empty() ? o.field : o.table + "." + o.field;
    switch (o.kind) {
        case report::ObjectKind::Field: return "[" + field + "]";
        case report::ObjectKind::Aggregate: {
            std::string over = o.over == report::Scope::Group ? "group" : o.over == report::Scope::Page ? "page" : "report";
            if (o.over == report::Scope::Group && !o.group.empty()) over += " " + o.group;
            return std::string(data::aggregateName(o.function)) + "(" + field + ") over " + over;
        }
        case report::ObjectKind::Text:
        case report::ObjectKind::Computed: return o.text;
        default: return "";
    }
}

namespace {

// Boxes and lines keep their kind; the other report objects become text objects showing
// designText.
std::unique_ptr<UIObject> designObject(const ReportObject& o, int left) {
    ObjectKind kind = o.kind == report::ObjectKind::Box ? ObjectKind::Box
                    : o.kind == report::ObjectKind::Line ? ObjectKind::Line
                                                         : ObjectKind::Text;
    auto u = std::make_unique<UIObject>(kind, o.name);
    // The rectangle is relative to the strip. The left margin and the name bar are added to the
    // band's own coordinates: with a left margin of 1000, an object at x = 200 stands at 1200.
    u->rect = {left + o.x, kBandStripTwips + o.y, o.w, o.h};
    u->text = designText(o);
    u->font = o.font;
    u->fill = o.fill;
    u->frame = o.frame;
    u->textColor = o.textColor;
    u->alignment = o.alignment;
    u->boundField = o.field;
    u->table = o.table;
    u->tabStop = false;
    return u;
}

}  // namespace

std::vector<BandPlace> bandPlaces(const report::Report& r) {
    std::vector<BandPlace> out;
    // Bands the report does not have are skipped. The group is -1 for bands outside the groups,
    // and the path counts groups from 0.
    auto add = [&](const std::optional<report::Band>& band, BandKind k, int group, std::string path) {
        if (band) out.push_back({std::move(path), r.bandName(k, group), r.paper.left, kBandStripTwips, r.paper.bodyWidth()});
    };
    add(r.reportHeader, BandKind::ReportHeader, -1, "bands.reportHeader");
    add(r.pageHeader, BandKind::PageHeader, -1, "bands.pageHeader");
    for (int g = 0; g < static_cast<int>(r.groups.size()); ++g)
        add(r.groups[g].header, BandKind::GroupHeader, g, "groups." + std::to_string(g) + ".header");
    add(r.detail, BandKind::Detail, -1, "bands.detail");
    // Footers run backwards so that groups nest: with two groups the order is header 0, header 1,
    // detail, footer 1, footer 0.
    for (int g = static_cast<int>(r.groups.size()) - 1; g >= 0; --g)
        add(r.groups[g].footer, BandKind::GroupFooter, g, "groups." + std::to_string(g) + ".footer");
    add(r.pageFooter, BandKind::PageFooter, -1, "bands.pageFooter");
    add(r.reportFooter, BandKind::ReportFooter, -1, "bands.reportFooter");
    return out;
}

std::unique_ptr<Form> buildReportDesign(const report::Report& r, const std::string& hostName) {
    auto form = FormLoader::empty("Report", r.title);
    form->hostName = hostName;
    UIObject* page = form->page();
    const int width = r.paper.pageWidth();
    int y = 0;
    auto add = [&](const std::optional<report::Band>& band, BandKind k, int group) {
        if (!band) return;
        // The band: its strip with the name on top, its area of the band's height below.
        auto strip = std::make_unique<UIObject>(ObjectKind::Box, r.bandName(k, group));
        // The strip spans the full paper width, margins included, and is taller than its band by
        // the name bar, so even a band of height 0 stays visible.
        strip->rect = {0, y, width, kBandStripTwips + band->height};
        strip->fill = Color{240, 240, 240};
        strip->frame = {11, Color{128, 128, 128}, 15};
        strip->tabStop = false;
        for (auto& o : band->objects) strip->add(designObject(o, r.paper.left));
        FormLoader::adopt(*form, *page, std::move(strip));
        // The next strip starts where this one ends; y finally holds the height of the whole
        // stack.
        y += kBandStripTwips + band->height;
    };
    add(r.reportHeader, BandKind::ReportHeader, -1);
    add(r.pageHeader, BandKind::PageHeader, -1);
    for (int g = 0; g < static_cast<int>(r.groups.size()); ++g) add(r.groups[g].header, BandKind::GroupHeader, g);
    add(r.detail, BandKind::Detail, -1);
    for (int g = static_cast<int>(r.groups.size()) - 1; g >= 0; --g) add(r.groups[g].footer, BandKind::GroupFooter, g);
    add(r.pageFooter, BandKind::PageFooter, -1);
    add(r.reportFooter, BandKind::ReportFooter, -1);
    // The page is at least 1440 twips (one inch) high, so a report without bands still gives a
    // page to click on.
    page->rect = {0, 0, width, std::max(y, 1440)};
    page->fill = Color{192, 192, 192};
    return form;
}

}  // namespace host::ui
