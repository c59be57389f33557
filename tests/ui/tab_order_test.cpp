// The order Tab walks: the form file's tabOrder first, then the objects by
// their places (top to bottom, then left to right), a table frame's fields
// left to right within its stop.
#include <gtest/gtest.h>

#include "host/ui/form.h"
#include "host/ui/form_file.h"
#include "host/ui/tab_order.h"
#include "tests/support/result_check.h"

using namespace host::ui;

namespace {

// Stored in an order no reader sees: the button at the foot first.
std::string form(const std::string& tabOrder) {
    return R"({"kind": "form", "name": "F", "title": "T", )" + tabOrder + R"(
  "page": {"name": "Page", "w": 4000, "h": 3000, "objects": [
    {"name": "Foot", "kind": "button", "x": 100, "y": 2500, "w": 900, "h": 300},
    {"name": "Right", "kind": "field", "x": 2000, "y": 100, "w": 900, "h": 300},
    {"name": "Grid", "kind": "tableframe", "x": 100, "y": 800, "w": 3000, "h": 1200, "table": "t", "objects": [
      {"name": "Row", "kind": "record", "x": 0, "y": 0, "w": 3000, "h": 300, "objects": [
        {"name": "B", "kind": "field", "x": 1500, "y": 0, "w": 900, "h": 300, "field": "B"},
        {"name": "Key", "kind": "field", "x": 0, "y": 0, "w": 900, "h": 300, "field": "K", "readOnly": true},
        {"name": "A", "kind": "field", "x": 600, "y": 0, "w": 900, "h": 300, "field": "A"}]}]},
    {"name": "Box", "kind": "box", "x": 0, "y": 0, "w": 1900, "h": 700, "objects": [
      {"name": "Left", "kind": "field", "x": 100, "y": 100, "w": 900, "h": 300},
      {"name": "Caption", "kind": "text", "x": 100, "y": 450, "w": 900, "h": 200, "text": "x"}]},
    {"name": "Check", "kind": "checkbox", "x": 2000, "y": 2500, "w": 900, "h": 300}
  ]}})";
}

std::vector<std::string> namesInTabOrder(const std::string& json) {
    auto f = FormLoader::fromText(json);
    EXPECT_TRUE(ok(f));
    std::vector<std::string> names;
    if (f)
        for (UIObject* o : tabOrderOf(**f)) names.push_back(o->name());
    return names;
}

TEST(TabOrder, ByPlacesOrAsTheFormFileGivesIt) {
    struct Case {
        const char* what;
        std::string tabOrder;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Top to bottom, left to right; the frame's typed-into fields left to right.
        {"ByPlaces", "", {"Left", "Right", "A", "B", "Foot", "Check"}},
        // Named objects first; a box stands for what it holds, a frame for its fields;
        // objects left out follow by place.
        {"Given", R"("tabOrder": ["Check", "Grid", "Box"],)", {"Check", "A", "B", "Left", "Right", "Foot"}},
        {"RecordNamed", R"("tabOrder": ["Row", "Foot"],)", {"A", "B", "Foot", "Left", "Right", "Check"}},
    };
    for (const Case& c : cases) EXPECT_EQ(namesInTabOrder(form(c.tabOrder)), c.expected) << c.what;
}

TEST(TabOrder, ANameTheFormLacksOrThatTakesNoFocusFailsTheLoad) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("tabOrder": ["Left", "Nowhere"],)", "the tab order names Nowhere, which the form lacks"},
        {R"("tabOrder": ["Caption"],)", "the tab order names Caption, which cannot take the focus"},
        {R"("tabOrder": "Left",)", "\"tabOrder\" must be a list of object names"},
    };
    for (auto& [order, reason] : cases) {
        EXPECT_EQ(host::reasonOf(FormLoader::fromText(form(order))), reason) << order;
    }
}

}  // namespace
