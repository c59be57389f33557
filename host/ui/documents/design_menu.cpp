// The design session's places, adds and context menu: where a point of the
// design falls, how a new object is placed and named, the field list, and
// the menu both desktops show (design_session.h).
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "host/core/json_text.h"
#include "host/data/host_names.h"
#include "host/data/table_access.h"
#include "host/report/report_file.h"
#include "host/ui/documents/design_session.h"
#include "host/ui/form.h"
#include "host/ui/runtime.h"

namespace host::ui {

using Json = nlohmann::ordered_json;

namespace {

// Turns points, menu choices and drags in the design editor into edits of the design model. A
// point first becomes a place name with coordinates inside that place (spotAt). placeArea later
// turns the name back into a rectangle, and placeInside fits the new object into it before apply
// inserts it. The menu's item texts are also its commands: contextMenu builds them and runMenuItem
// recognises them by the same words, so the two change together. Forms and reports share these
// paths, and the report flag decides whether places are bands or the page and its boxes. The field
// list is read once and kept in fields_.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The right and bottom edges do not belong to the rectangle: x 100 with w 50 covers 100 to 149.
// Neighbouring strips therefore share no point, and a rectangle of no width or height contains
// none.
bool contains(const Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Only the first letter counts, in either case, because readFieldList writes a type as its code
// letter followed by the width: "N8" is a number, "C20" is not. An empty type is none either.
bool isNumberType(const std::string& type) {
    return !type.empty() && (std::toupper(static_cast<unsigned char>(type[0])) == 'N' ||
                             std::toupper(static_cast<unsigned char>(type[0])) == 'S' ||
                             std::toupper(static_cast<unsigned char>(type[0])) == 'I');
}

// A table's label in the field list: a link's own name, else the file's stem (":db:orders.db" -> "orders").
std::string stemOf(const std::string& hostName) {
    std::string s = hostName;
    if (auto cut = s.find_last_of(":\\/"); cut != std::string::npos) s = s.substr(cut + 1);
    // A dot in first position is kept, so a name such as ".cfg" does not become an empty label.
    if (auto dot = s.rfind('.'); dot != std::string::npos && dot > 0) s = s.substr(0, dot);
    return s;
}

// Gives the place and point as the add commands write them, such as "Page 300 600".
std::string spotText(const DesignSpot& at) {
    return at.in + " " + std::to_string(at.x) + " " + std::to_string(at.y);
}

// Menu text first, then the short word that runMenuItem looks up in its edge table. A new row
// needs its word there as well, or choosing it does nothing.
const char* const kAlignItems[][2] = {{"Align/Left edges", "left"},     {"Align/Right edges", "right"},
                                      {"Align/Top edges", "top"},       {"Align/Bottom edges", "bottom"},
                                      {"Align/Centres across", "cx"},   {"Align/Centres down", "cy"}};
// Steps in twips, in menu order. 1 stands for no grid, as snapToGrid leaves values alone at that
// step.
const int kGridSteps[] = {1, 15, 60, 120, 240};

// Both shows a step and recognises it again: runMenuItem compares the chosen text with this
// function's result, so 120 has to give "Grid/120 twips" both times.
std::string gridItem(int step) {
    return "Grid/" + (step <= 1 ? std::string("None") : std::to_string(step) + " twips");
}

}  // namespace

// Finds the innermost place under a page point and gives the point relative to it. Where nothing
// more specific is hit, the answer is "Page" with the page coordinates unchanged.
DesignSpot DesignSession::spotAt(int pageX, int pageY) const {
    DesignSpot spot{"Page", pageX, pageY};
    UIObject* page = form_.page();
    if (!page) return spot;
    if (report) {
        // A band's own area starts dx, dy inside its strip. With a strip at 0, 1000 and offsets
        // 200 and 300, the point 900, 1500 becomes 700, 200. A point above the area, such as y
        // 1100, would give -200 and is raised to 0.
        for (const BandPlace& b : bands)
            if (UIObject* strip = form_.object(b.strip); strip && contains(strip->pageRect(), pageX, pageY)) {
                Rect r = strip->pageRect();
                return {b.path, pageX - r.x - b.dx, std::max(0, pageY - r.y - b.dy)};
            }
        // Outside the bands a report still answers "Page", which placeArea does not accept for a
        // report, so an add there ends in an error instead of landing in some band.
        return spot;
    }
    // The smallest box or table frame under the point holds what is added there.
    UIObject* holder = nullptr;
    // Only boxes and table frames that belong to the design can hold objects. The smaller area
    // wins, so a box inside another box is found whatever order forEach visits them in; at equal
    // areas the first one visited stays.
    page->forEach([&](UIObject& o) {
        if ((o.kind() != ObjectKind::Box && o.kind() != ObjectKind::TableFrame) || !designs(o)) return;
        Rect r = o.pageRect();
        if (!contains(r, pageX, pageY)) return;
        if (!holder || long(r.w) * r.h < long(holder->rect.w) * holder->rect.h) holder = &o;
    });
    if (holder) {
        Rect r = holder->pageRect();
        spot = {holder->name(), pageX - r.x, pageY - r.y};
    }
    return spot;
}

// The reverse of spotAt: gives a place's rectangle in page coordinates, or none when the name fits
// no place. Callers treat none as an error and insert nothing.
std::optional<Rect> DesignSession::placeArea(const std::string& in) const {
    UIObject* page = form_.page();
    if (!page) return std::nullopt;
    if (!report && sameText(in, "Page")) return page->rect;
    for (const BandPlace& b : bands)
        if (sameText(b.path, in))
            if (UIObject* strip = form_.object(b.strip)) {
                // The height comes from the model, not from the strip, whose rectangle also takes
                // in the dx, dy offset. A band without a whole-number "h" counts as 0 high.
                const Json* band = model_->at(b.path);
                int h = band && band->contains("h") && (*band)["h"].is_number_integer() ? (*band)["h"].get<int>() : 0;
                Rect r = strip->pageRect();
                return Rect{r.x + b.dx, r.y + b.dy, b.width, h};
            }
    // The name has to be in the design's document as well as on the form, so objects that the form
    // shows but the design does not hold are no places. Reports take bands only.
    if (const Json* o = design::findObject(model_->document(), in); o && !report)
        if (UIObject* u = form_.object(in)) return u->pageRect();
    return std::nullopt;
}

namespace {

// Keeps an object of size w x h inside its place: across always, down too
// unless the place is a band (which grows instead).
void placeInside(Json& o, const Rect& area, bool band, int step) {
    // x, y, w and h must already be whole numbers in the object. Size is cut before position,
    // because the clamps below need the final size.
    int w = o["w"].get<int>(), h = o["h"].get<int>();
    if (area.w > 0) w = std::min(w, area.w);
    if (!band && area.h > 0) h = std::min(h, area.h);
    // Snapping comes before the clamp, so staying inside wins over the grid. In an area 5000 wide,
    // an object 1200 wide at x 4500 with step 60 snaps to 4500 and is then moved back to 3800. The
    // inner max keeps the upper limit from falling below 0, which clamp does not allow.
    int x = std::clamp(snapToGrid(o["x"].get<int>(), step), 0, std::max(0, area.w - w));
    int y = std::max(0, snapToGrid(o["y"].get<int>(), step));
    if (!band) y = std::min(y, std::max(0, area.h - h));
    o["x"] = x, o["y"] = y, o["w"] = w, o["h"] = h;
}

// The lowest edge among the objects, measured from the top of their place; 0 for an empty list.
// The adds pass it to insert as the height a band has to reach: y 240 with h 260 gives 500.
int bottomOf(const std::vector<Json>& objs) {
    int bottom = 0;
    for (const Json& o : objs) bottom = std::max(bottom, o["y"].get<int>() + o["h"].get<int>());
    return bottom;
}

}  // namespace

// Builds the object from the offer, fits it into its place and inserts it. `command` may be null;
// otherwise it receives the add as text, and it stays untouched when the field check below fails
// first.
Result<> DesignSession::addAt(const KindOffer& kind, DesignSpot at, std::string* command) {
    // Named after the menu's word for it: Text1, PageNumber1, Aggregate1.
    const std::string name = uniqueName(*model_, kind.label.substr(0, kind.label.find('/')));
    Json o{{"name", name}, {"kind", kind.kind}, {"x", at.x}, {"y", at.y}, {"w", kind.w}, {"h", kind.h}};
    // The offer's settings go in before the defaults below, which only fill a "text" or "field"
    // that is still absent.
    for (auto it = kind.settings.begin(); it != kind.settings.end(); ++it) o[it.key()] = it.value();
    if ((kind.kind == "text" || kind.kind == "button" || kind.kind == "checkbox") && !o.contains("text"))
        o["text"] = name;
    if (report && (kind.kind == "field" || kind.kind == "aggregate") && !o.contains("field")) {
        // A report's field shows one of the main table's fields: the first, or the first number one to sum.
        const bool wantsNumber = kind.kind == "aggregate" && o.value("function", "") != "Count";
        // Relies on readFieldList putting the report's main table first. An empty list, or a table
        // without a suitable field, leaves `field` empty and ends in the error below.
        auto tables = fieldList();
        std::string field;
        if (!tables.empty())
            for (auto& [n, type] : tables.front().fields)
                if (field.empty() && (!wantsNumber || isNumberType(type))) field = n;
        if (field.empty()) return fail("the report's table has no field for a new " + kind.kind);
        o["field"] = field;
    }
    const bool band = report;
    auto area = placeArea(at.in);
    if (command) *command = "add " + kind.kind + " " + name + " " + spotText(at) + " " + std::to_string(kind.w) + " " +
                            std::to_string(kind.h);  // as asked, when the place is missing
    if (!area) return fail("the design has no place " + at.in + " to add to");
    placeInside(o, *area, band, gridStep);
    // Written again after placeInside, so the command carries the snapped and clamped numbers the
    // object really got, not the ones asked for.
    if (command) *command = "add " + kind.kind + " " + name + " " + at.in + " " + o["x"].dump() + " " +
                            o["y"].dump() + " " + o["w"].dump() + " " + o["h"].dump();
    const std::vector<Json> objs{o};
    // A band is told the bottom of the new object so that it can grow to hold it; a form's place
    // gets 0, since placeInside has already kept the object within its height.
    return apply([&](design::FormDesign& m) { return m.insert(objs, at.in, band ? bottomOf(objs) : 0); });
}

// Reads the tables on the first call and keeps the result, so building the menu again does not
// open them again. A result with unreachable tables is kept too, for as long as fields_ is set.
const std::vector<FieldTable>& DesignSession::fieldList() const {
    if (!fields_) fields_ = readFieldList();
    return *fields_;
}

std::vector<FieldTable> DesignSession::readFieldList() const {
    std::vector<FieldTable> out;
    Runtime* rt = form_.runtime();
    // On failure the entry keeps its label but has no fields, and `reason` says why. addField adds
    // that reason to its error when a field is not found.
    auto read = [rt](FieldTable& t, const std::string& hostName) {
        auto file = rt ? rt->resolve(hostName, data::kTableExt) : std::nullopt;
        if (!file) {
            t.reason = "the table " + hostName + " cannot be reached";
            return;
        }
        auto table = data::openTable(*file);
        if (!table) {
            t.reason = table.reason();
            return;
        }
        for (const auto& f : (*table)->structure().fields) {
            // The code letter, then the width unless it is 0: code N with width 8 gives "N8".
            // isNumberType depends on the letter coming first.
            std::string type(1, f.type.code);
            if (f.type.width) type += std::to_string(f.type.width);
            t.fields.emplace_back(f.name, type);
        }
    };
    if (report) {
        // The report is parsed from the model's current text, so unsaved edits count. Text that
        // does not parse gives an empty list rather than an error.
        auto parsed = report::parseReport(model_->text());
        if (!parsed) return out;
        // The main table's `table` stays empty, and addField then writes no "table" key for its
        // fields. Linked tables carry the link's name there, form tables their host name.
        FieldTable main{stemOf(parsed->mainTable), "", {}, ""};
        read(main, parsed->mainTable);
        out.push_back(std::move(main));
        for (const report::Link& l : parsed->links) {
            FieldTable t{l.name, l.name, {}, ""};
            read(t, l.table);
            out.push_back(std::move(t));
        }
        return out;
    }
    for (const DataModelTable& dm : form_.dataModel) {
        FieldTable t{stemOf(dm.table), dm.table, {}, ""};
        read(t, dm.table);
        if (t.fields.empty()) t.fields = dm.fields;  // the form's own list where the table can't be read
        out.push_back(std::move(t));
    }
    return out;
}

// Adds a field as a pair: a bold label on the left and the value on its right. Table and field are
// matched without regard to letter case, and the object is then written with the table's own
// spelling.
Result<> DesignSession::addField(const std::string& table, const std::string& field, DesignSpot at,
                                 std::string* command) {
    if (command) *command = "addfield " + table + "." + field + " " + spotText(at);
    const auto tables = fieldList();
    const FieldTable* t = nullptr;
    for (const FieldTable& c : tables)
        if (sameText(c.label, table) || (!c.table.empty() && sameText(c.table, table))) t = &c;
    if (!t) return fail("the design's data model has no table " + table);
    std::string type, fieldName;
    for (auto& [n, ty] : t->fields)
        if (sameText(n, field)) fieldName = n, type = ty;
    if (fieldName.empty())
        return fail("the table " + table + " has no field " + field + (t->reason.empty() ? "" : " (" + t->reason + ")"));
    auto area = placeArea(at.in);
    if (!area) return fail("the design has no place " + at.in + " to add to");
    // A footer sums a number field and counts anything else; other places show the value.
    bool footer = false;
    std::string over = "report";
    if (report) {
        // True for "bands.reportFooter" and for group footers such as "groups.0.footer". The
        // report footer totals over the whole report, a group footer over its group; `over` is
        // used only when this is true.
        footer = at.in == "bands.reportFooter" ||
                 (at.in.rfind("groups.", 0) == 0 && at.in.size() > 7 && at.in.ends_with(".footer"));
        if (at.in != "bands.reportFooter") over = "group";
    }
    // The label is 1200 wide and the value starts 1300 to its right, which leaves a gap of 100.
    // With the value's 1500 the pair takes 2800.
    const int rowH = report ? 260 : 300, labelW = 1300;
    std::string name = fieldName;
    // An object name has to begin with a letter here, so a field "2019" gives "Field2019". The
    // field's plain name is preferred, and a number is added only when the design already uses it.
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) name = "Field" + name;
    if (design::findObject(model_->document(), name)) name = uniqueName(*model_, name);
    std::string label = uniqueName(*model_, name + "Label");
    if (!design::findObject(model_->document(), name + "Label")) label = name + "Label";
    Json text{{"name", label}, {"kind", "text"}, {"x", at.x}, {"y", at.y}, {"w", labelW - 100}, {"h", rowH},
              {"text", fieldName + ":"}, {"font", {{"bold", true}}}};
    Json value{{"name", name}, {"kind", footer ? "aggregate" : "field"}, {"x", at.x + labelW}, {"y", at.y},
               {"w", 1500}, {"h", rowH}, {"field", fieldName}};
    if (footer) {
        value["function"] = isNumberType(type) ? "Sum" : "Count";
        value["over"] = over;
        value["align"] = "right";
        text["text"] = std::string(isNumberType(type) ? "Sum of " : "Count of ") + fieldName + ":";
    }
    if (!t->table.empty()) value["table"] = t->table;
    if (!report) value["fill"] = Json::array({255, 255, 255}), value["frame"] = {{"style", 10}, {"color", Json::array({0, 0, 0})}, {"thickness", 15}};
    // The pair moves in as one: the label's place decides, the field keeps its distance.
    Json pair{{"x", at.x}, {"y", at.y}, {"w", labelW + 1500}, {"h", rowH}};
    placeInside(pair, *area, report, gridStep);
    text["x"] = pair["x"], text["y"] = pair["y"];
    value["x"] = pair["x"].get<int>() + labelW, value["y"] = pair["y"];
    // In a place narrower than 2800 only the value shrinks. At 2500 the pair is cut to 2500 and
    // the value to 1200; below 1300 the value's width ends at 0.
    if (pair["w"].get<int>() < labelW + 1500) value["w"] = std::max(0, pair["w"].get<int>() - labelW);
    const std::vector<Json> objs{text, value};
    return apply([&](design::FormDesign& m) { return m.insert(objs, at.in, report ? bottomOf(objs) : 0); });
}

// Places the picked field without a pointer position: under the first selected object, or at the
// top left of the page or the first band when nothing is selected. A report without bands gives an
// empty place name, which addField refuses.
Result<> DesignSession::addPickedField() {
    if (!pickedField) return fail("no field is picked in the field list");
    DesignSpot at{report ? (bands.empty() ? "" : bands.front().path) : "Page", 0, 0};
    const auto& sel = model_->selection();
    if (!sel.empty())
        if (const auto* o = design::findObject(model_->document(), sel.front())) {
            at.in = model_->placeOf(sel.front());
            auto num = [o](const char* k) { return o->contains(k) && (*o)[k].is_number_integer() ? (*o)[k].get<int>() : 0; };
            at.x = num("x");
            // One grid step below the selected object: y 600, h 300 and step 60 give 960. A
            // missing number counts as 0.
            at.y = num("y") + num("h") + gridStep;
        }
    const auto [table, field] = *pickedField;
    return addField(table, field, at);
}

// Builds the menu from the current selection, undo state and view flags, so it has to be made anew
// for each opening. A slash in an item separates submenu from entry, and a tab sets off the
// shortcut.
PopupMenu DesignSession::contextMenu(const DesignSpot&) const {
    PopupMenu menu;
    menu.submenus = true;
    for (const KindOffer& k : kindsOffered(report)) menu.AddText("Add/" + k.label, true, 0);
    for (const FieldTable& t : fieldList())
        for (auto& [name, type] : t.fields) menu.AddText("Add field/" + t.label + "/" + name, true, 0);
    const auto& sel = model_->selection();
    const bool many = sel.size() >= 2, one = !sel.empty();
    for (auto& item : kAlignItems) menu.AddText(item[0], many, 0);
    menu.AddText("Same size", many, 0);
    menu.AddText("Bring forward", one, 0);
    menu.AddText("Send back", one, 0);
    menu.AddSeparator();
    menu.AddText("Cut\tCtrl+X", one, 0);
    menu.AddText("Copy\tCtrl+C", one, 0);
    menu.AddText("Paste\tCtrl+V", true, 0);
    menu.AddText("Delete\tDel", one, 0);
    menu.AddSeparator();
    menu.AddText("Undo\tCtrl+Z", model_->canUndo(), 0);
    menu.AddText("Redo\tCtrl+Shift+Z", model_->canRedo(), 0);
    menu.AddSeparator();
    // The step in use is greyed, which also shows which one is active.
    for (int step : kGridSteps) menu.AddText(gridItem(step), step != gridStep, 0);
    menu.AddText(showNames ? "View/Hide names" : "View/Show names", true, 0);
    if (!report) menu.AddText(tabOrderMode ? "View/End tab order" : "View/Tab order", true, 0);
    menu.AddText(report ? "Report properties..." : "Form properties...", true, 0);
    menu.AddText("Save\tCtrl+S", true, 0);
    // A form that names a code unit cannot be tried from here; a report can be previewed in any
    // case.
    menu.AddText(report ? "Preview\tF8" : "Try in run mode\tF8", report || form_.codeUnit.empty(), 0);
    return menu;
}

// Carries out an item by its text. Items with a shortcut are matched by their beginning, so "Cut"
// works as well as "Cut\tCtrl+X". The greying from contextMenu is not checked here, so a call may
// bring an item the menu would have shown disabled.
MenuOutcome DesignSession::runMenuItem(const std::string& item, const DesignSpot& at) {
    MenuOutcome out{item, "", {}};
    // Cut, Copy, Delete, Undo and Redo are sent as key presses, so menu and keyboard take the same
    // path. What the key did is not reported: `done` keeps its initial value.
    auto key = [&](int vk, bool ctrl, bool shift) {
        KeyPress k;
        k.vk = vk;
        k.ctrl = ctrl;
        k.shift = shift;
        keyPress(k);
    };
    // A copy, because the edits below receive the selection while they change the model that owns
    // it.
    const auto sel = model_->selection();
    if (item.rfind("Add/", 0) == 0) {
        // The text after "Add/" may contain another slash: "Add/Aggregate/Sum over group" looks up
        // "Aggregate/Sum over group", which is the offer's full label.
        const KindOffer* k = kindOffer(report, item.substr(4));
        out.done = k ? addAt(*k, at, &out.command) : Result<>(fail("the design offers no " + item.substr(4)));
    } else if (item.rfind("Add field/", 0) == 0) {
        const std::string rest = item.substr(10);
        // Splits at the last slash: "orders/price" gives table "orders" and field "price".
        const auto slash = rest.rfind('/');
        out.done = slash == std::string::npos
                       ? Result<>(fail("no field is named"))
                       : addField(rest.substr(0, slash), rest.substr(slash + 1), at, &out.command);
    } else if (item.rfind("Align/", 0) == 0) {
        const std::pair<const char*, design::Edge> edges[] = {
            {"left", design::Edge::Left},     {"right", design::Edge::Right},    {"top", design::Edge::Top},
            {"bottom", design::Edge::Bottom}, {"cx", design::Edge::CenterX}, {"cy", design::Edge::CenterY}};
        for (auto& a : kAlignItems)
            if (item == a[0])
                for (auto& [w, e] : edges)
                    if (std::string(a[1]) == w) {
                        design::Edge edge = e;
                        out.done = apply([&](design::FormDesign& m) { return m.align(edge, sel); });
                    }
    } else if (item == "Same size") {
        out.done = apply([&](design::FormDesign& m) { return m.sameSize(sel); });
    } else if (item == "Bring forward" || item == "Send back") {
        if (sel.empty()) out.done = fail("nothing is selected");
        else out.done = apply([&](design::FormDesign& m) {
            return item == "Bring forward" ? m.bringForward(sel.front()) : m.sendBack(sel.front());
        });
    } else if (item.rfind("Cut", 0) == 0) key('X', true, false);
    else if (item.rfind("Copy", 0) == 0) key('C', true, false);
    else if (item.rfind("Paste", 0) == 0) out.done = paste();
    else if (item.rfind("Delete", 0) == 0) key(VK_DELETE, false, false);
    else if (item.rfind("Undo", 0) == 0) key('Z', true, false);
    else if (item.rfind("Redo", 0) == 0) key('Z', true, true);
    else if (item.rfind("Grid/", 0) == 0) {
        for (int step : kGridSteps)
            if (item == gridItem(step)) gridStep = step;
    } else if (item.rfind("View/", 0) == 0) {
        // Both wordings of the names item contain "names"; the remaining View items are the two
        // wordings of the tab order switch. These are view settings, not edits, so no apply runs
        // and the repaint is asked for here.
        if (item.find("names") != std::string::npos) showNames = !showNames;
        else setTabOrderMode(!tabOrderMode);
        if (Runtime* rt = form_.runtime()) rt->desktop().repaint(form_);
    } else if (item == "Form properties..." || item == "Report properties...") {
        // The panel shows the document's own properties while nothing is selected.
        selectNone();
    } else if (item.rfind("Save", 0) == 0) out.done = save();
    else if (item.rfind("Try in run mode", 0) == 0 || item.rfind("Preview", 0) == 0) out.done = tryInRunMode();
    else out.done = fail("the design's menu has no item " + item);
    return out;
}

// Shows the menu and carries out the choice at the point where it was opened, wherever the pointer
// is by then. Gives none when the form has no runtime or the user picks nothing.
std::optional<MenuOutcome> DesignSession::openMenu(const DesignSpot& at) {
    Runtime* rt = form_.runtime();
    if (!rt) return std::nullopt;
    auto chosen = rt->desktop().popupMenu(contextMenu(at));
    if (!chosen) return std::nullopt;
    return runMenuItem(*chosen, at);
}

Result<> DesignSession::paste() {
    const std::string& clip = designClipboard();
    if (clip.empty()) return fail("the clipboard holds nothing to paste");
    // The copies go where their originals stand, when they are of this design.
    std::string parent;
    // The first copied object decides for all of them. Its checks come before the access, since
    // the clipboard text may be no list of named objects; the first band or the page then serves
    // as the place.
    if (auto parsed = parseOrderedJson(clip); parsed && parsed->is_array() && !parsed->empty() &&
                                               (*parsed)[0].is_object() && (*parsed)[0].contains("name") &&
                                               (*parsed)[0]["name"].is_string())
        parent = model_->placeOf((*parsed)[0]["name"].get<std::string>());
    if (parent.empty()) parent = report ? (bands.empty() ? "" : bands.front().path) : "Page";
    if (parent.empty()) return fail("the report has no band to paste into");
    // Shifted by one grid step across and down, so copies pasted beside their originals do not
    // hide them.
    return apply([&](design::FormDesign& m) { return m.pasteShifted(clip, parent, gridStep, gridStep); });
}

// Changes a band's height by dy. The path must be one of the listed bands, because the model also
// has objects at other paths that are no bands.
Result<> DesignSession::dragBandEdge(const std::string& band, int dy) {
    const Json* b = report ? model_->at(band) : nullptr;
    if (!b || !b->is_object() || std::none_of(bands.begin(), bands.end(), [&](auto& p) { return p.path == band; }))
        return fail("the report has no band " + band);
    const int h = b->contains("h") && (*b)["h"].is_number_integer() ? (*b)["h"].get<int>() : 0;
    // The resulting height is snapped, not the distance: h 260 with dy 50 and step 60 gives 310,
    // then 300. Dragging above the band's top stops at 0.
    const int to = std::max(0, snapToGrid(h + dy, gridStep));
    return apply([&](design::FormDesign& m) { return m.setFile(band + ".h", std::to_string(to)); });
}

// Gives the path of the band whose lower edge lies within three times kPixelTwips of the point,
// above or below, or "" for none. Where edges are that close together, the first in `bands` wins.
// Across, the strip's full width counts, not just the band's area.
std::string DesignSession::bandEdgeAt(int pageX, int pageY) const {
    for (const BandPlace& b : bands)
        if (auto area = placeArea(b.path)) {
            UIObject* strip = form_.object(b.strip);
            const int edge = area->y + area->h;
            if (strip && pageX >= strip->pageRect().x && pageX < strip->pageRect().x + strip->pageRect().w &&
                std::abs(pageY - edge) <= kPixelTwips * 3)
                return b.path;
        }
    return "";
}

// Paths into the document, in the order listed. The index 0 means that only the first table, sort
// and group are offered here.
std::vector<std::string> DesignSession::documentProperties() const {
    if (report)
        return {"title", "paper.size", "paper.orientation", "paper.margins.left", "paper.margins.top",
                "paper.margins.right", "paper.margins.bottom", "dataModel.0.table", "sort.0.field", "sort.0.order",
                "groups.0.field", "groups.0.newPage"};
    return {"title", "page.w", "page.h", "page.fill", "window.dialog", "window.titleBar", "window.sizingBorder",
            "dataModel.0.table"};
}

}  // namespace host::ui
