// Reading and writing report files (JSON): the file's own shape checked with a
// reason for each refusal, and the keys it does not know kept for saving back.
#include "host/report/report_file.h"

#include <set>

#include "host/core/text.h"
#include "host/core/json_fields.h"
#include "host/core/json_text.h"
#include "host/core/object_style.h"
#include "host/core/whole_file.h"

namespace host::report {

using nlohmann::json;

namespace {

using Bad = host::jsonfields::FieldError;
using host::jsonfields::boolOf;
using host::jsonfields::intOf;
using host::jsonfields::strOf;

// The key must be present: on a const json, [] with a missing key is undefined, so callers test
// contains() first. The reference points into `j` and lives no longer than it does.
const json& objectAt(const json& j, const char* key, const std::string& what) {
    if (!j[key].is_object()) throw Bad{what + " must be an object"};
    return j[key];
}

// The keys of `j` outside `known`, kept for saving back.
json extraOf(const json& j, std::initializer_list<const char*> known) {
    // Held as strings, so keys match by their text and not by pointer. The `known` list has to
    // name each optional key the writer may leave out: one missing here would land in `extra`, and
    // a value since cleared in the report would come back on saving.
    std::set<std::string> k(known.begin(), known.end());
    json out = json::object();
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!k.count(it.key())) out[it.key()] = it.value();
    return out;
}

const char* const kPlaceholders[] = {"PageNumber", "PageCount", "Date", "Time", "Title"};

// Tries each "{" in turn and resumes just after it, so a brace inside a placeholder is refused
// too. "Page {PageNumber} of {PageCount}" passes; "{pagenumber}" and "{}" fail, because the word
// must equal a listed one exactly. A "}" on its own is let through.
void checkTemplate(const std::string& text, const std::string& name) {
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        auto close = text.find('}', at);
        if (close == std::string::npos) throw Bad{"the computed field " + name + " has a \"{\" without its \"}\""};
        // For "{Date}", `at` is 0 and `close` is 5, so four characters are taken from position 1.
        std::string word = text.substr(at + 1, close - at - 1);
        bool known = false;
        for (const char* p : kPlaceholders) known = known || word == p;
        if (!known) throw Bad{"the computed field " + name + " names an unknown value {" + word + "}"};
    }
}

// Throws Bad at the first thing wrong, which parseReport turns into its failure. Name and kind are
// read first so that the later messages can say which object is meant.
ReportObject objectOf(const json& j, const std::string& where) {
    if (!j.is_object()) throw Bad{"an object in " + where + " is not a JSON object"};
    ReportObject o;
    o.name = strOf(j, "name");
    std::string kindName = strOf(j, "kind");
    auto kind = objectKindFromName(kindName);
    // An unknown name gives no kind, so that test has to come before the dereference. A kind that
    // exists but that reportsHold turns down gets the same message. The name may still be empty
    // here, hence the fallback to the band in `where`.
    if (!kind || !reportsHold(*kind))
        throw Bad{"the object " + (o.name.empty() ? "in " + where : o.name) + " has an unknown kind \"" + kindName + "\""};
    if (o.name.empty()) throw Bad{"an object in " + where + " has no name"};
    o.kind = *kind;
    ObjectStyle style = objectStyleOf(j, o.name);
    o.x = style.rect.x;
    o.y = style.rect.y;
    o.w = style.rect.w;
    o.h = style.rect.h;
    o.text = std::move(style.text);
    o.font = std::move(style.font);
    o.fill = style.fill;
    o.frame = style.frame;
    o.textColor = style.textColor;
    o.alignment = std::move(style.alignment);
    o.field = strOf(j, "field");
    o.table = strOf(j, "table");
    o.format = strOf(j, "format");
    // -1 stands for "not given", and objectJson then leaves the key out; 0 is a real choice and is
    // written.
    o.decimals = intOf(j, "decimals", -1);
    if (o.decimals < -1 || o.decimals > 10) throw Bad{"the decimals of " + o.name + " are 0 to 10"};
    // ReportData::open collects the fields of exactly these two kinds to read them from the
    // tables, so each must name one.
    if ((o.kind == ObjectKind::Field || o.kind == ObjectKind::Aggregate) && o.field.empty())
        throw Bad{"the " + std::string(objectKindName(o.kind)) + " " + o.name + " names no field"};
    // Braces have a meaning in computed fields alone; in the text of other kinds they are not
    // checked.
    if (o.kind == ObjectKind::Computed) checkTemplate(o.text, o.name);
    // On other kinds these three keys are neither read nor kept in `extra`, and objectJson writes
    // them for aggregates only.
    if (o.kind == ObjectKind::Aggregate) {
        std::string fn = strOf(j, "function", "Sum");
        auto f = data::aggregateFromName(fn);
        if (!f) throw Bad{"the aggregate " + o.name + " has an unknown function \"" + fn + "\""};
        o.function = *f;
        std::string over = strOf(j, "over", "report");
        // Kept as a Scope, so whichever spelling matched, the file is saved with the lower-case
        // word.
        if (textEquals(over, "group", true)) o.over = Scope::Group;
        else if (textEquals(over, "page", true)) o.over = Scope::Page;
        else if (textEquals(over, "report", true)) o.over = Scope::Report;
        else throw Bad{"the aggregate " + o.name + " counts over \"" + over + "\": group, page or report"};
        o.group = strOf(j, "group");
    }
    // Covers the keys read above as well as those that make up the style. A key newly read by this
    // function or written by objectJson belongs in this list too.
    o.extra = extraOf(j, {"name", "kind", "x", "y", "w", "h", "text", "font", "fill", "frame", "textColor", "align",
                          "field", "table", "format", "decimals", "function", "over", "group"});
    return o;
}

// `name` serves only the messages. A band without "objects" is valid and empty.
Band bandOf(const json& j, const std::string& name) {
    if (!j.is_object()) throw Bad{"the band " + name + " is not an object"};
    Band b;
    b.height = intOf(j, "h");
    if (b.height < 0) throw Bad{"the band " + name + " has a negative height"};
    if (j.contains("objects")) {
        if (!j["objects"].is_array()) throw Bad{"the objects of the band " + name + " are not a list"};
        for (const json& oj : j["objects"]) b.objects.push_back(objectOf(oj, "the band " + name));
    }
    b.extra = extraOf(j, {"h", "objects"});
    return b;
}

void paperOf(const json& j, Paper& p) {
    if (!j.is_object()) throw Bad{"\"paper\" must be an object"};
    // With no size given, "w" or "h" marks a custom paper, kept as an empty size; with neither,
    // the paper is A4. A named size wins over "w" and "h", which are then not read.
    p.size = strOf(j, "size", j.contains("w") || j.contains("h") ? "" : "A4");
    if (textEquals(p.size, "A4", true)) {
        // The fixed spelling replaces the file's, so saving writes it one way. Measures are in
        // twips, 1440 to the inch: Letter's 12240 by 15840 is 8.5 by 11 inches.
        p.size = "A4";
        p.width = 11906;
        p.height = 16838;
    } else if (textEquals(p.size, "Letter", true)) {
        p.size = "Letter";
        p.width = 12240;
        p.height = 15840;
    } else if (p.size.empty()) {
        p.width = intOf(j, "w");
        p.height = intOf(j, "h");
    } else {
        throw Bad{"the paper size \"" + p.size + "\" is not known: A4, Letter, or \"w\" and \"h\" in twips"};
    }
    std::string o = strOf(j, "orientation", "portrait");
    if (o != "portrait" && o != "landscape") throw Bad{"the orientation is portrait or landscape"};
    // Only the flag is set; width and height stay as given and are not swapped here. The word must
    // match exactly, so "Landscape" is refused.
    p.landscape = o == "landscape";
    if (j.contains("margins")) {
        const json& m = objectAt(j, "margins", "the margins");
        // Each margin falls back to the value the paper already has, so a file may give just one
        // of them.
        p.left = intOf(m, "left", p.left);
        p.top = intOf(m, "top", p.top);
        p.right = intOf(m, "right", p.right);
        p.bottom = intOf(m, "bottom", p.bottom);
    }
    // Checked after the size and margins are all known, as custom sizes come straight from the
    // file. The limits are 1440 and 144000 twips, both allowed.
    if (p.width < 1440 || p.height < 1440 || p.width > 1440 * 100 || p.height > 1440 * 100)
        throw Bad{"the paper is 1 to 100 inches wide and high"};
    // 720 twips is half an inch, required in both directions once the margins are taken off.
    if (p.left < 0 || p.top < 0 || p.right < 0 || p.bottom < 0 || p.bodyWidth() < 720 || p.bodyHeight() < 720)
        throw Bad{"the margins leave less than half an inch of the page"};
}

}  // namespace

// Checks only what the text itself can show; whether the tables and fields exist is found out by
// ReportData::open. The helpers throw Bad from any depth, and the catch below makes it a failed
// Result, so the first fault ends the reading and no half-filled report is returned.
Result<Report> parseReport(const std::string& text) {
    auto parsed = parseJson(text);
    HOST_TRY(parsed);
    json j = std::move(parsed).value();
    if (!j.is_object()) return fail("the file is not a JSON object");
    try {
        Report r;
        std::string kind = strOf(j, "kind", "");
        if (kind != "report") throw Bad{kind.empty() ? "the file has no \"kind\": \"report\"" : "the file's kind is \"" + kind + "\", not \"report\""};
        r.name = strOf(j, "name", "report");
        // The title falls back to the name, and the name to "report": a file with only the name
        // "Sales" is titled "Sales".
        r.title = strOf(j, "title", r.name);
        // `j` is not const, so [] on a missing key would add it; contains() has to come first.
        if (!j.contains("dataModel") || !j["dataModel"].is_array() || j["dataModel"].empty())
            throw Bad{"the report names no main table in its \"dataModel\""};
        // Position decides the role: the first table is the main one and must have no link, each
        // later one must have one. ReportData pairs its linked tables with `r.links` by index, so
        // their order is kept.
        bool first = true;
        for (const json& t : j["dataModel"]) {
            if (!t.is_object()) throw Bad{"a data-model table is not an object"};
            std::string table = strOf(t, "table");
            if (table.empty()) throw Bad{"a data-model table has no name"};
            if (first) {
                if (t.contains("link")) throw Bad{"the main table " + table + " is linked to nothing"};
                r.mainTable = table;
                first = false;
                continue;
            }
            Link l;
            l.table = table;
            l.name = strOf(t, "name");
            if (!t.contains("link")) throw Bad{"the table " + table + " has no \"link\" to the main table"};
            const json& lj = objectAt(t, "link", "the link of " + table);
            // `field` belongs to the main table and `key` to the linked one: ReportData looks the
            // value of the first up among the values of the second.
            l.field = strOf(lj, "field");
            l.key = strOf(lj, "key");
            if (l.field.empty() || l.key.empty()) throw Bad{"the link of " + table + " needs a \"field\" and a \"key\""};
            l.extra = extraOf(t, {"table", "name", "link"});
            r.links.push_back(std::move(l));
        }
        if (j.contains("paper")) paperOf(j["paper"], r.paper);
        if (j.contains("sort")) {
            if (!j["sort"].is_array()) throw Bad{"\"sort\" must be a list"};
            for (const json& s : j["sort"]) {
                if (!s.is_object()) throw Bad{"a sort field is not an object"};
                // The list's order is the sort's priority. An entry for a field that is also a
                // group's sets that group's direction; without one the group sorts ascending.
                SortField f{strOf(s, "field"), false};
                if (f.field.empty()) throw Bad{"a sort entry names no field"};
                std::string order = strOf(s, "order", "ascending");
                if (order != "ascending" && order != "descending")
                    throw Bad{"the sort order of " + f.field + " is ascending or descending"};
                f.descending = order == "descending";
                r.sort.push_back(f);
            }
        }
        if (j.contains("groups")) {
            if (!j["groups"].is_array()) throw Bad{"\"groups\" must be a list"};
            // Groups come before all sort fields in the record order, the first listed group being
            // the first key.
            for (const json& g : j["groups"]) {
                if (!g.is_object()) throw Bad{"a group is not an object"};
                Group grp;
                grp.field = strOf(g, "field");
                if (grp.field.empty()) throw Bad{"a group names no field"};
                grp.keepWithFirstRecord = boolOf(g, "keepWithFirstRecord", true);
                grp.newPage = boolOf(g, "newPage", false);
                if (g.contains("header")) grp.header = bandOf(g["header"], "Group Header: " + grp.field);
                if (g.contains("footer")) grp.footer = bandOf(g["footer"], "Group Footer: " + grp.field);
                grp.extra = extraOf(g, {"field", "keepWithFirstRecord", "newPage", "header", "footer"});
                r.groups.push_back(std::move(grp));
            }
        }
        if (j.contains("bands")) {
            const json& b = objectAt(j, "bands", "\"bands\"");
            // Pairs each key with the address of the member it fills, so one loop reads all five
            // bands. A key outside these is refused here, while unknown keys at the top level are
            // kept.
            const std::pair<const char*, std::optional<Band>*> slots[] = {
                {"reportHeader", &r.reportHeader}, {"pageHeader", &r.pageHeader}, {"detail", &r.detail},
                {"pageFooter", &r.pageFooter},     {"reportFooter", &r.reportFooter}};
            for (auto it = b.begin(); it != b.end(); ++it) {
                bool known = false;
                for (auto& [key, slot] : slots)
                    if (it.key() == key) {
                        *slot = bandOf(it.value(), key);
                        known = true;
                    }
                if (!known) throw Bad{"unknown band \"" + it.key() + "\""};
            }
        }
        // Needs the paper and the bands read already. A missing band counts as 0. Header and
        // footer that fill the body exactly are refused too: 7000 and 7000 on a body of 14000
        // leave nothing for records.
        int pageBody = r.paper.bodyHeight();
        int fixed = (r.pageHeader ? r.pageHeader->height : 0) + (r.pageFooter ? r.pageFooter->height : 0);
        if (fixed >= pageBody) throw Bad{"the page header and footer leave no room on the page"};
        r.extra = extraOf(j, {"kind", "name", "title", "dataModel", "paper", "sort", "groups", "bands"});
        return r;
    } catch (const Bad& b) {
        return fail(b.why);
    } catch (const std::exception& e) {
        // Other exceptions raised while reading, such as the JSON library's own, also become a
        // failure with their text as the reason.
        return fail(e.what());
    }
}

// parseReport knows no file name, so its reasons get the path here. A missing file is told apart
// from one that cannot be read.
Result<Report> loadReport(const std::filesystem::path& file) {
    FileText read = readWholeFile(file);
    if (read.fault == FileText::Fault::Missing) return fail("the file " + file.string() + " does not exist");
    if (!read) return fail("the file " + file.string() + " cannot be read");
    auto r = parseReport(read.text);
    if (!r) return fail("the file " + file.string() + " is not a valid report: " + r.reason());
    return r;
}

// ---------------------------------------------------------------- writing

namespace {

json colorJson(const Color& c) { return json::array({c.r, c.g, c.b}); }

// Starts from the unknown keys and sets the known ones over them, so the report's own values win.
// Optional keys are left out when they hold their plain value.
json objectJson(const ReportObject& o) {
    json j = o.extra;
    j["name"] = o.name;
    j["kind"] = objectKindName(o.kind);
    j["x"] = o.x;
    j["y"] = o.y;
    j["w"] = o.w;
    j["h"] = o.h;
    if (!o.text.empty()) j["text"] = o.text;
    j["font"] = {{"family", o.font.family}, {"size", o.font.points}, {"bold", o.font.bold}, {"italic", o.font.italic}};
    if (o.fill) j["fill"] = colorJson(*o.fill);
    // Style 0 counts as no frame, and its color and thickness are then not written.
    if (o.frame.style != 0)
        j["frame"] = {{"style", o.frame.style}, {"color", colorJson(o.frame.color)}, {"thickness", o.frame.thickness}};
    if (!(o.textColor == Color{})) j["textColor"] = colorJson(o.textColor);
    if (o.alignment != "left") j["align"] = o.alignment;
    if (!o.field.empty()) j["field"] = o.field;
    if (!o.table.empty()) j["table"] = o.table;
    if (!o.format.empty()) j["format"] = o.format;
    if (o.decimals >= 0) j["decimals"] = o.decimals;
    if (o.kind == ObjectKind::Aggregate) {
        j["function"] = data::aggregateName(o.function);
        j["over"] = o.over == Scope::Group ? "group" : o.over == Scope::Page ? "page" : "report";
        if (!o.group.empty()) j["group"] = o.group;
    }
    return j;
}

json bandJson(const Band& b) {
    json j = b.extra;
    j["h"] = b.height;
    // Made an array from the start, so a band without objects is written as [] and not null, which
    // bandOf would refuse.
    json objects = json::array();
    for (auto& o : b.objects) objects.push_back(objectJson(o));
    j["objects"] = objects;
    return j;
}

}  // namespace

// The counterpart of parseReport: a key added to one needs its match in the other. Keys come out
// in alphabetical order, whatever order they are set in, since the library's default object sorts
// them.
std::string reportToJson(const Report& r) {
    json j = r.extra;
    j["kind"] = "report";
    j["name"] = r.name;
    j["title"] = r.title;
    // An array holding one object. The main table has to stay first, as parseReport knows it by
    // its place alone.
    json dm = json::array({{{"table", r.mainTable}}});
    for (auto& l : r.links) {
        json t = l.extra;
        t["table"] = l.table;
        if (!l.name.empty()) t["name"] = l.name;
        t["link"] = {{"field", l.field}, {"key", l.key}};
        dm.push_back(t);
    }
    j["dataModel"] = dm;
    const Paper& p = r.paper;
    json paper = {{"orientation", p.landscape ? "landscape" : "portrait"},
                  {"margins", {{"left", p.left}, {"top", p.top}, {"right", p.right}, {"bottom", p.bottom}}}};
    // Mirrors paperOf: an empty size means custom, and only then do "w" and "h" carry the
    // measures.
    if (p.size.empty()) {
        paper["w"] = p.width;
        paper["h"] = p.height;
    } else {
        paper["size"] = p.size;
    }
    j["paper"] = paper;
    if (!r.sort.empty()) {
        json s = json::array();
        for (auto& f : r.sort) s.push_back({{"field", f.field}, {"order", f.descending ? "descending" : "ascending"}});
        j["sort"] = s;
    }
    if (!r.groups.empty()) {
        json gs = json::array();
        for (auto& g : r.groups) {
            json gj = g.extra;
            gj["field"] = g.field;
            gj["keepWithFirstRecord"] = g.keepWithFirstRecord;
            gj["newPage"] = g.newPage;
            if (g.header) gj["header"] = bandJson(*g.header);
            if (g.footer) gj["footer"] = bandJson(*g.footer);
            gs.push_back(gj);
        }
        j["groups"] = gs;
    }
    // Only bands the report has are written, so an absent band stays distinct from one with height
    // 0. With none, an empty object is written, which parseReport accepts.
    json bands = json::object();
    if (r.reportHeader) bands["reportHeader"] = bandJson(*r.reportHeader);
    if (r.pageHeader) bands["pageHeader"] = bandJson(*r.pageHeader);
    if (r.detail) bands["detail"] = bandJson(*r.detail);
    if (r.pageFooter) bands["pageFooter"] = bandJson(*r.pageFooter);
    if (r.reportFooter) bands["reportFooter"] = bandJson(*r.reportFooter);
    j["bands"] = bands;
    return j.dump(2) + "\n";
}

}  // namespace host::report
