// The designer's rules shared by both desktops: the kinds offered, new
// names, the grid and grip, and each kind's properties with their defaults.
#include "host/ui/documents/design_policy.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "host/ui/documents/design_session.h"

namespace host::ui {

using Json = nlohmann::ordered_json;

namespace {

// Supplies the fixed tables and small rules that the design session builds on. One set of tables
// lists the objects on offer with their starting size and settings; another lists the properties a
// kind has with their defaults. propertyRows lays the values set in the model over those defaults,
// while uniqueName searches the document for a free name. Apart from the offer lists, which are
// built once and kept, nothing here holds state.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

Json white() { return Json::array({255, 255, 255}); }
Json thinFrame() { return Json{{"style", 10}, {"color", Json::array({0, 0, 0})}, {"thickness", 15}}; }

// Menu label, kind, width, height and starting settings, in menu order. The settings are copied
// into the new object as they stand. A line has height 0, which makes it horizontal.
std::vector<KindOffer> formKinds() {
    return {
        {"Text", "text", 1200, 300, {}},
        {"Field", "field", 1500, 300, {{"fill", white()}, {"frame", thinFrame()}}},
        {"Drop-down list", "dropdown", 1500, 300, {{"fill", white()}, {"frame", thinFrame()}}},
        {"List", "list", 1500, 900, {{"fill", white()}, {"frame", thinFrame()}}},
        {"Button", "button", 1200, 400, {}},
        {"Check box", "checkbox", 1500, 300, {}},
        {"Box", "box", 1500, 900, {{"frame", thinFrame()}}},
        {"Line", "line", 1500, 0, {{"frame", thinFrame()}}},
        {"Table frame", "tableframe", 4000, 1500, {{"fill", white()}, {"frame", thinFrame()}}},
    };
}

std::vector<KindOffer> reportKinds() {
    std::vector<KindOffer> k = {
        {"Text", "text", 1500, 260, {}},
        {"Field", "field", 1500, 260, {}},
        {"Computed text", "computed", 2400, 260, {{"text", "{Title}"}}},
    };
    // Five functions times three ranges give 15 offers, such as "Aggregate/Sum over group". The
    // slash puts them in a submenu, and addAt cuts the label there to name the object Aggregate1.
    for (const char* fn : {"Sum", "Count", "Average", "Min", "Max"})
        for (const char* over : {"group", "page", "report"})
            k.push_back({std::string("Aggregate/") + fn + " over " + over, "aggregate", 1500, 260,
                         {{"function", fn}, {"over", over}, {"align", "right"}}});
    k.push_back({"Line", "line", 3000, 0, {{"frame", thinFrame()}}});
    k.push_back({"Box", "box", 1500, 600, {{"frame", thinFrame()}}});
    k.push_back({"Page number", "computed", 3000, 260, {{"text", "Page {PageNumber} of {PageCount}"}, {"align", "center"}}});
    k.push_back({"Run date", "computed", 1800, 260, {{"text", "{Date}"}}});
    return k;
}

// A property of a kind: its key, type and the value the host takes when the file sets none.
struct Known {
    const char* key;
    PropertyType type;
    const char* byDefault;
};

// These come first for any kind, and the order of these tables is the order of the rows in the
// panel.
const Known kPlace[] = {{"name", PropertyType::Text, ""},  {"kind", PropertyType::Kind, ""},
                        {"x", PropertyType::Number, "0"}, {"y", PropertyType::Number, "0"},
                        {"w", PropertyType::Number, "0"}, {"h", PropertyType::Number, "0"}};
const Known kFont[] = {{"font.family", PropertyType::Text, "Arial"},
                       {"font.size", PropertyType::Number, "8"},
                       {"font.bold", PropertyType::Logical, "false"},
                       {"font.italic", PropertyType::Logical, "false"},
                       {"textColor", PropertyType::Color, "[0, 0, 0]"},
                       {"align", PropertyType::Alignment, "left"}};
const Known kFill[] = {{"fill", PropertyType::Color, "none"}};
const Known kFrame[] = {{"frame.style", PropertyType::Number, "0"},
                        {"frame.color", PropertyType::Color, "[0, 0, 0]"},
                        {"frame.thickness", PropertyType::Number, "15"}};

// Collects the properties for a kind written in lower case. An unknown or empty kind still gets
// place, font, fill and frame.
std::vector<Known> knownFor(const std::string& kind, bool report) {
    std::vector<Known> k(std::begin(kPlace), std::end(kPlace));
    auto add = [&k](std::initializer_list<Known> more) { k.insert(k.end(), more); };
    // Font properties go to anything not named here; a list shows text too but is added separately
    // below.
    const bool texty = kind != "box" && kind != "line" && kind != "tableframe" && kind != "list";
    if (kind == "text" || kind == "computed" || kind == "button" || kind == "checkbox")
        add({{"text", PropertyType::Text, ""}});
    if (kind == "field" || kind == "aggregate" || kind == "dropdown" || (!report && kind == "list"))
        add({{"table", PropertyType::Table, ""}, {"field", PropertyType::Field, ""}});
    if (!report && kind == "tableframe") add({{"table", PropertyType::Table, ""}});
    if (kind == "aggregate")
        add({{"function", PropertyType::Choice, "Sum"}, {"over", PropertyType::Choice, "report"},
             {"group", PropertyType::Text, ""}});
    if (report && (kind == "field" || kind == "aggregate"))
        add({{"decimals", PropertyType::Number, "-1"}, {"format", PropertyType::Text, ""}});
    if (!report && (kind == "field" || kind == "dropdown")) add({{"readOnly", PropertyType::Logical, "false"}});
    if (texty || kind == "list") k.insert(k.end(), std::begin(kFont), std::end(kFont));
    if (kind != "line") k.insert(k.end(), std::begin(kFill), std::end(kFill));
    k.insert(k.end(), std::begin(kFrame), std::end(kFrame));
    return k;
}

// An empty result means the value is not limited to a list. The words have to match those
// reportKinds writes into its offers.
std::vector<std::string> choicesOf(const std::string& key) {
    if (key == "function") return {"Sum", "Count", "Average", "Min", "Max"};
    if (key == "over") return {"group", "page", "report"};
    return {};
}

}  // namespace

// Both lists are built on the first call and live until the program ends, so the pointers
// kindOffer hands out stay valid.
const std::vector<KindOffer>& kindsOffered(bool report) {
    static const std::vector<KindOffer> forms = formKinds(), reports = reportKinds();
    return report ? reports : forms;
}

// Labels are tried before kinds, over the whole list, so a full label picks its exact offer. A
// bare kind gives the first offer of that kind: "computed" in a report finds "Computed text", not
// "Page number". Null when neither fits.
const KindOffer* kindOffer(bool report, const std::string& labelOrKind) {
    for (const KindOffer& k : kindsOffered(report))
        if (sameText(k.label, labelOrKind)) return &k;
    for (const KindOffer& k : kindsOffered(report))
        if (sameText(k.kind, labelOrKind)) return &k;
    return nullptr;
}

std::string uniqueName(const design::FormDesign& model, const std::string& kind) {
    // The kind's words run together, each capitalised: "Check box" -> "CheckBox".
    std::string base;
    bool wordStart = true;
    for (char c : kind) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_') {
            wordStart = true;
            continue;
        }
        base += wordStart ? static_cast<char>(std::toupper(u)) : c;
        wordStart = false;
    }
    // A name has to start with a letter: "2nd" becomes "Object2nd", and a text without usable
    // characters becomes "Object".
    if (base.empty() || !std::isalpha(static_cast<unsigned char>(base[0]))) base = "Object" + base;
    // Takes the lowest free number, so gaps are filled: with Text1 and Text3 in the design the
    // next is Text2. A number is added even when the bare word is free.
    for (int n = 1;; ++n) {
        std::string name = base + std::to_string(n);
        if (!design::findObject(model.document(), name)) return name;
    }
}

// Rounds to the nearest multiple, halves away from zero: with step 60, 80 gives 60, 90 gives 120
// and -90 gives -120. A step of 1 or less leaves the value as it is, which also avoids dividing by
// 0.
int snapToGrid(int v, int step) { return step > 1 ? static_cast<int>(std::lround(double(v) / step)) * step : v; }

int resizeGripTwips() { return std::max(90, kPixelTwips * 6); }

// One row for each known property, then one for each further key the object has. `set` tells a
// value from the model apart from a default: without "font.size" the row shows 8 and is not set;
// with 10 it shows 10 and is.
std::vector<PropertyRow> propertyRows(const design::FormDesign& model, const std::string& name, bool report) {
    std::vector<PropertyRow> rows;
    const auto set = model.properties(name);
    std::string kind;
    for (auto& [k, v] : set)
        if (k == "kind") kind = v;
    // knownFor compares with lower-case words, so a kind written "Field" would otherwise lose its
    // table and field rows.
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Known& k : knownFor(kind, report)) {
        PropertyRow row{k.key, k.byDefault, k.type, false, choicesOf(k.key)};
        if (row.type == PropertyType::Text && !row.choices.empty()) row.type = PropertyType::Choice;
        for (auto& [key, v] : set)
            if (key == k.key) row.value = v, row.set = true;
        rows.push_back(std::move(row));
    }
    // Keys the tables do not know are still shown, as plain text, so that nothing set in the
    // object stays hidden from the user.
    for (const auto& entry : set) {
        const std::string& key = entry.first;
        if (std::none_of(rows.begin(), rows.end(), [&](const PropertyRow& r) { return r.key == key; }))
            rows.push_back({key, entry.second, PropertyType::Text, true, {}});
    }
    return rows;
}

}  // namespace host::ui
