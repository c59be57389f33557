// A report as its file describes it: a plain tree that the loader fills, the
// layout engine reads and a designer may edit and save back. Places and sizes
// are in twips (1/1440 inch), x and y from the band's top-left corner.
//
//   Report
//     dataModel   the main table, and linked tables looked up by key
//     paper       size, orientation, margins
//     sort        fields the records are read in (after the group fields)
//     groups      outermost first: a field, options, a header and a footer band
//     bands       report header, page header, detail, page footer, report footer
//       objects   text, field, box, line, computed, aggregate
//
// Keys of the file that this version does not know are kept in `extra` at
// the report's, each band's, group's and object's level, so saving a loaded
// report loses nothing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/data/aggregate.h"
#include "host/core/geometry.h"
#include "host/core/object_kind.h"

namespace host::report {

// A report holds texts, fields, boxes, lines, computed fields and aggregates
// (reportsHold in object_kind.h).
using host::ObjectKind;
using host::objectKindFromName;
using host::objectKindName;

// Where a running aggregate counts: since its group began, on this page so
// far, or over the whole report so far.
enum class Scope { Group, Page, Report };

struct ReportObject {
    std::string name;
    ObjectKind kind = ObjectKind::Text;
    int x = 0, y = 0, w = 0, h = 0;
    // text: the text; computed: a template in which {PageNumber}, {PageCount},
    // {Date}, {Time} and {Title} stand for their values.
    std::string text;
    Font font;
    std::optional<Color> fill;
    Frame frame;
    Color textColor;
    std::string alignment = "left";  // left, center, right
    // field and aggregate: the field, of the main table or of `table` (a
    // linked table's name); aggregate: the function and where it counts.
    std::string field;
    std::string table;
    data::AggregateKind function = data::AggregateKind::Sum;
    Scope over = Scope::Report;
    std::string group;  // the group field for Scope::Group; "" for the band's own group
    // How values show: a named host format for dates, times and Logicals
    // ("" for the host's default), a number of decimals for numbers (-1: as
    // the host writes them).
    std::string format;
    int decimals = -1;
    nlohmann::json extra = nlohmann::json::object();
};

struct Band {
    int height = 0;
    std::vector<ReportObject> objects;
    nlohmann::json extra = nlohmann::json::object();
};

struct Group {
    std::string field;           // of the main table
    bool keepWithFirstRecord = true;  // the header never ends a page alone
    bool newPage = false;        // each group starts on a new page
    std::optional<Band> header, footer;
    nlohmann::json extra = nlohmann::json::object();
};

struct SortField {
    std::string field;
    bool descending = false;
};

// A linked table: a record of the main table finds its record in `table`
// where the linked table's `key` equals the main table's `field`.
struct Link {
    std::string name;   // what objects call it ("customers"); the table's own name when not given
    std::string table;  // host name
    std::string field;  // of the main table
    std::string key;    // of the linked table
    nlohmann::json extra = nlohmann::json::object();
};

struct Paper {
    int width = 11906, height = 16838;  // A4 portrait
    std::string size = "A4";            // A4, Letter, or "" for the width and height given
    bool landscape = false;
    int left = 1134, top = 1134, right = 1134, bottom = 1134;  // 2 cm
    // The page's size with the orientation applied.
    int pageWidth() const { return landscape ? height : width; }
    int pageHeight() const { return landscape ? width : height; }
    int bodyHeight() const { return pageHeight() - top - bottom; }
    int bodyWidth() const { return pageWidth() - left - right; }
};

// The bands by kind, in the order they print.
enum class BandKind { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, ReportFooter };

struct Report {
    std::string name;
    std::string title;
    std::string mainTable;  // host name
    std::vector<Link> links;
    Paper paper;
    std::vector<SortField> sort;
    std::vector<Group> groups;
    std::optional<Band> reportHeader, pageHeader, detail, pageFooter, reportFooter;
    nlohmann::json extra = nlohmann::json::object();

    // The band's name as the design view shows it: "Page Header",
    // "Group Header: Customer", "Detail", ...
    std::string bandName(BandKind k, int group = -1) const;
};

}  // namespace host::report
