// The demo's report file, as text: orders grouped by customer, a linked table,
// sums and page numbers, so that the demo has a report to preview and export.
#include "app/demo_report.h"

namespace app {

// Returns the sales report's definition as one constant JSON text, which addDemoSamples writes to
// form/sales.rsl. The data model starts from the orders and links each one's Customer to the Id of
// the customers table, and the bands then draw on both. Order rows are framed by a header and
// footer per customer, with page bands around them and a grand total at the end. Nothing is
// computed here: totals, date and page numbers are only named, for whatever lays out the report.
// Table and field names must match those the demo's tables are made with.
std::string salesReport() {
    // Columns line up only because the bands repeat the same positions: Order at 0, Date at 1500,
    // Paid at 3200 and Amount at 7638, in the captions and in the detail. The usable width is
    // 9638, as the header line shows; amounts and sums end there (7638 + 2000), and the page
    // number is centred in it (3319 + 3000 + 3319). Group and grand totals use the same functions
    // and differ in "over", which sets what they cover. Fields of the linked table need "table":
    // "customers", the name given in the data model; those without it belong to the orders.
    return R"({
  "kind": "report",
  "name": "Sales",
  "title": "Sales by customer",
  "dataModel": [
    {"table": ":db:orders.db"},
    {"table": ":db:customers.db", "name": "customers", "link": {"field": "Customer", "key": "Id"}}
  ],
  "paper": {"size": "A4", "orientation": "portrait", "margins": {"left": 1134, "top": 1134, "right": 1134, "bottom": 1134}},
  "sort": [{"field": "Order", "order": "ascending"}],
  "groups": [
    {"field": "Customer", "keepWithFirstRecord": true, "newPage": false,
     "header": {"h": 420, "objects": [
       {"name": "CustomerNo", "kind": "field", "x": 0, "y": 90, "w": 700, "h": 280, "field": "Customer", "font": {"size": 10, "bold": true}},
       {"name": "CustomerName", "kind": "field", "x": 700, "y": 90, "w": 4000, "h": 280, "field": "Name", "table": "customers", "font": {"size": 10, "bold": true}},
       {"name": "CustomerCity", "kind": "field", "x": 4800, "y": 90, "w": 2500, "h": 280, "field": "City", "table": "customers", "font": {"size": 10, "italic": true}}
     ]},
     "footer": {"h": 480, "objects": [
       {"name": "GroupLine", "kind": "line", "x": 6638, "y": 30, "w": 3000, "h": 0, "frame": {"style": 10, "color": [0, 0, 0], "thickness": 15}},
       {"name": "GroupCaption", "kind": "text", "x": 3200, "y": 80, "w": 2400, "h": 260, "text": "Total for the customer", "font": {"size": 9, "bold": true}},
       {"name": "GroupCount", "kind": "aggregate", "function": "Count", "over": "group", "field": "Order", "x": 5600, "y": 80, "w": 1000, "h": 260, "align": "right", "font": {"size": 9}},
       {"name": "GroupSum", "kind": "aggregate", "function": "Sum", "over": "group", "field": "Amount", "decimals": 2, "x": 7638, "y": 80, "w": 2000, "h": 260, "align": "right", "font": {"size": 9, "bold": true}}
     ]}}
  ],
  "bands": {
    "pageHeader": {"h": 900, "objects": [
      {"name": "Title", "kind": "computed", "text": "{Title}", "x": 0, "y": 0, "w": 6000, "h": 400, "font": {"size": 14, "bold": true}},
      {"name": "RunDate", "kind": "computed", "text": "{Date}", "x": 6638, "y": 60, "w": 3000, "h": 300, "align": "right", "font": {"size": 9}},
      {"name": "OrderCaption", "kind": "text", "text": "Order", "x": 0, "y": 560, "w": 1400, "h": 260, "font": {"size": 9, "bold": true}},
      {"name": "DateCaption", "kind": "text", "text": "Date", "x": 1500, "y": 560, "w": 1600, "h": 260, "font": {"size": 9, "bold": true}},
      {"name": "PaidCaption", "kind": "text", "text": "Paid", "x": 3200, "y": 560, "w": 1000, "h": 260, "font": {"size": 9, "bold": true}},
      {"name": "AmountCaption", "kind": "text", "text": "Amount", "x": 7638, "y": 560, "w": 2000, "h": 260, "align": "right", "font": {"size": 9, "bold": true}},
      {"name": "HeaderLine", "kind": "line", "x": 0, "y": 860, "w": 9638, "h": 0, "frame": {"style": 10, "color": [0, 0, 0], "thickness": 15}}
    ]},
    "detail": {"h": 260, "objects": [
      {"name": "Order", "kind": "field", "field": "Order", "x": 0, "y": 0, "w": 1400, "h": 260, "font": {"size": 9}},
      {"name": "Date", "kind": "field", "field": "Date", "x": 1500, "y": 0, "w": 1600, "h": 260, "font": {"size": 9}},
      {"name": "Paid", "kind": "field", "field": "Paid", "x": 3200, "y": 0, "w": 1000, "h": 260, "font": {"size": 9}},
      {"name": "Amount", "kind": "field", "field": "Amount", "decimals": 2, "x": 7638, "y": 0, "w": 2000, "h": 260, "align": "right", "font": {"size": 9}}
    ]},
    "pageFooter": {"h": 400, "objects": [
      {"name": "FooterLine", "kind": "line", "x": 0, "y": 60, "w": 9638, "h": 0, "frame": {"style": 10, "color": [128, 128, 128], "thickness": 15}},
      {"name": "PageNofM", "kind": "computed", "text": "Page {PageNumber} of {PageCount}", "x": 3319, "y": 120, "w": 3000, "h": 260, "align": "center", "font": {"size": 8}}
    ]},
    "reportFooter": {"h": 600, "objects": [
      {"name": "TotalLine", "kind": "line", "x": 6638, "y": 60, "w": 3000, "h": 0, "frame": {"style": 10, "color": [0, 0, 0], "thickness": 30}},
      {"name": "TotalCaption", "kind": "text", "text": "Grand total", "x": 3200, "y": 160, "w": 2400, "h": 300, "font": {"size": 10, "bold": true}},
      {"name": "TotalCount", "kind": "aggregate", "function": "Count", "over": "report", "field": "Order", "x": 5600, "y": 160, "w": 1000, "h": 300, "align": "right", "font": {"size": 10}},
      {"name": "GrandTotal", "kind": "aggregate", "function": "Sum", "over": "report", "field": "Amount", "decimals": 2, "x": 7638, "y": 160, "w": 2000, "h": 300, "align": "right", "font": {"size": 10, "bold": true}}
    ]}
  }
}
)";
}

}  // namespace app
