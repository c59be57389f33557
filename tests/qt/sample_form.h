// A small form with one object of every kind, a table of items behind its
// table frame, a code unit that logs what its handlers see, and a second
// form that a button waits for.
#pragma once

#include <string>
#include <vector>

#include "tests/qt/qt_support.h"

namespace qttest {

inline constexpr const char* kSampleForm = ":form:sample";
inline constexpr const char* kSecondForm = ":form:second";

// Page 5000 x 4200 twips. Grid shows 5 rows of 240 below its 300 header.
inline const std::string kSampleFormText = R"({
  "kind": "form", "name": "Sample", "title": "Sample", "code": "qt_sample",
  "dataModel": [{"table": ":work:items", "fields": [{"name": "Item", "type": "A20"}]}],
  "page": {"name": "Page", "w": 5000, "h": 4200, "fill": [192, 192, 192], "objects": [
    {"name": "Title", "kind": "text", "x": 150, "y": 60, "w": 1800, "h": 240, "text": "Sample",
     "font": {"size": 10, "bold": true}},
    {"name": "RedBox", "kind": "box", "x": 150, "y": 400, "w": 600, "h": 300, "fill": [255, 0, 0],
     "frame": {"style": 5, "color": [0, 0, 0], "thickness": 30}},
    {"name": "Edge10", "kind": "box", "x": 900, "y": 400, "w": 600, "h": 300,
     "frame": {"style": 10, "color": [0, 0, 0], "thickness": 30}},
    {"name": "Edge11", "kind": "box", "x": 1650, "y": 400, "w": 600, "h": 300,
     "frame": {"style": 11, "color": [0, 0, 0], "thickness": 30}},
    {"name": "HLine", "kind": "line", "x": 2400, "y": 550, "w": 600, "h": 0,
     "frame": {"color": [0, 0, 255], "thickness": 30}},
    {"name": "Entry", "kind": "field", "x": 150, "y": 900, "w": 1800, "h": 300, "fill": [255, 255, 255],
     "frame": {"style": 10, "color": [0, 0, 0], "thickness": 30}, "font": {"size": 9}},
    {"name": "Choice", "kind": "dropdown", "x": 2100, "y": 900, "w": 1500, "h": 300, "fill": [255, 255, 255],
     "frame": {"style": 11, "color": [0, 0, 0], "thickness": 15}, "font": {"size": 9}, "objects": [
      {"name": "ChoiceList", "kind": "list", "x": 1245, "y": 15, "w": 240, "h": 270,
       "items": ["One", "Two", "Three"]}]},
    {"name": "Agree", "kind": "checkbox", "x": 150, "y": 1350, "w": 1800, "h": 300, "objects": [
      {"name": "AgreeLabel", "kind": "text", "x": 450, "y": 30, "w": 1200, "h": 240, "text": "I agree",
       "font": {"size": 9}}]},
    {"name": "Grid", "kind": "tableframe", "x": 150, "y": 1900, "w": 2500, "h": 1500, "table": ":work:items",
     "fill": [255, 255, 255], "frame": {"style": 11, "color": [0, 0, 0], "thickness": 15}, "objects": [
      {"name": "Head", "kind": "header", "x": 0, "y": 0, "w": 2320, "h": 300, "fill": [192, 192, 192], "objects": [
        {"name": "ItemHeading", "kind": "text", "x": 60, "y": 30, "w": 1500, "h": 240, "text": "Item",
         "font": {"size": 9, "bold": true}}]},
      {"name": "Row", "kind": "record", "x": 0, "y": 300, "w": 2320, "h": 240, "objects": [
        {"name": "Item", "kind": "field", "x": 60, "y": 0, "w": 2200, "h": 240, "field": "Item",
         "font": {"size": 8}}]}]},
    {"name": "Go", "kind": "button", "x": 150, "y": 3600, "w": 900, "h": 360, "objects": [
      {"name": "GoLabel", "kind": "text", "x": 150, "y": 60, "w": 600, "h": 240, "text": "Go", "align": "center",
       "font": {"size": 9, "bold": true}}]},
    {"name": "Ask", "kind": "button", "x": 1150, "y": 3600, "w": 900, "h": 360},
    {"name": "Menu", "kind": "button", "x": 2150, "y": 3600, "w": 900, "h": 360},
    {"name": "Modal", "kind": "button", "x": 3150, "y": 3600, "w": 900, "h": 360}
  ]}
})";

inline const std::string kSecondFormText = R"({
  "kind": "form", "name": "Second", "title": "Second", "code": "qt_second",
  "window": {"dialog": true, "titleBar": true},
  "page": {"name": "Page", "w": 2400, "h": 900, "objects": [
    {"name": "Done", "kind": "button", "x": 300, "y": 300, "w": 900, "h": 360}
  ]}
})";

// What the sample's handlers saw, oldest first.
std::vector<std::string>& sampleLog();

// Registers the two code units and writes the forms and the table of
// `items` records ("Item 1", ...) into the workspace.
void addSample(Workspace& ws, int items);

}  // namespace qttest
