// Editing a form or report file (see form_design.h).
#include "host/design/form_design.h"

#include "host/core/json_text.h"
#include "host/core/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>

namespace host::design {

namespace fs = std::filesystem;

namespace {

// Each step holds a whole document, so the depth bounds memory; edit drops the oldest step when a
// 501st is pushed.
constexpr std::size_t kUndoDepth = 500;
constexpr std::uintmax_t kMaxFileSize = 16u << 20;

// Both members must be strings. Code that has passed this test reads the name with
// get<std::string>() and no further check.
bool isDesignObject(const Json& j) {
    return j.is_object() && j.contains("name") && j["name"].is_string() && j.contains("kind") && j["kind"].is_string();
}

// Visits every designable object with the list that holds it, in the tree's order.
template <class F>
bool walk(Json& j, F& visit) {
    // The walk is depth first and shows an object before what it holds. A visitor that gives true
    // ends the whole walk, since the true is passed up through each level. Objects are shown when
    // they stand in a list; one that is the value of a key, as "page" is, is walked through but
    // not shown.
    if (j.is_object()) {
        for (auto& [key, value] : j.items())
            if (walk(value, visit)) return true;
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (isDesignObject(j[i]) && visit(j, i)) return true;
            if (walk(j[i], visit)) return true;
        }
    }
    return false;
}

// Letter case is ignored, so "Button1" and "button1" are one name. The sizes are compared first so
// that b[i] stays in range, and the casts keep negative chars away from tolower, which isn't
// defined for them.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "Order_2" and "_x" pass, "2nd" fails on its first character. The dot is refused too, which
// matters to objectsOf: there a parent with a dot that matches no object is read as a path.
Result<> validName(const std::string& n) {
    if (n.empty()) return fail("an object needs a name");
    if (!(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_'))
        return fail("the name " + n + " must begin with a letter");
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return fail("the name " + n + " may hold only letters, digits and \"_\"");
    return {};
}

Result<std::string> readFile(const fs::path& file) {
    FileText read = readWholeFile(file, kMaxFileSize);
    switch (read.fault) {
        case FileText::Fault::None: break;
        case FileText::Fault::Missing: return fail("the file " + file.string() + " does not exist");
        case FileText::Fault::TooLarge: return fail("the file " + file.string() + " is too large for a form");
        case FileText::Fault::Unreadable: return fail("the file " + file.string() + " cannot be read");
    }
    // The text is a member of a local, which a plain return would copy, so it is moved out by
    // hand.
    return std::move(read.text);
}

// all_of is true for an empty range, so the empty part has to be ruled out first.
bool isIndex(const std::string& part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The slot a dotted property path names inside `j`, made where missing; a
// number names an element of a list (the one after the last adds one).
Result<Json*> slot(Json& j, const std::string& path) {
    // For "font.size" on an object with no font, the first pass inserts a null "font", the second
    // turns it into an object and inserts a null "size", and the pointer to that null is returned.
    // The callers work on the copy that edit hands them, so parts made before a failure are thrown
    // away with it.
    Json* at = &j;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty()) return fail("the property " + path + " has an empty part");
        if (at->is_array() && isIndex(part)) {
            std::size_t i = std::stoul(part);
            // In a list of 3, the indices 0 to 2 name entries, 3 appends a null entry to be
            // filled, and 4 fails, so that no gap arises.
            if (i > at->size()) return fail("the list " + path + " has " + std::to_string(at->size()) + " entries");
            if (i == at->size()) at->push_back(Json());
            at = &(*at)[i];
        } else {
            if (!at->is_object()) *at = Json::object();
            at = &(*at)[part];
        }
        if (dot == std::string::npos) return at;
        start = dot + 1;
    }
}

// Consulted by valueFor when a property has no value yet: a new "text" of 12 becomes the string
// "12", where a new "x" of 12 becomes a number.
const char* const kTextProperties[] = {"text", "name", "field", "table", "align", "title", "family", "code"};

// A property's new value: text where the property holds text, else JSON.
Result<Json> valueFor(const Json& current, const std::string& property, const std::string& text) {
    // The type is judged by the last part of the path, so "font.family" counts as "family"; with
    // no dot the whole path is the last part.
    std::string last = property.substr(property.rfind('.') == std::string::npos ? 0 : property.rfind('.') + 1);
    bool textual = current.is_string();
    if (current.is_null())
        for (const char* p : kTextProperties) textual = textual || last == p;
    // A string stays a string even when the input looks like a number or like true, so "007" keeps
    // its zeros.
    if (textual) return Json(text);
    auto parsed = parseOrderedJson(text);
    if (!parsed) {
        // A property that holds something other than text refuses input that isn't JSON: "wide"
        // fails over a width of 120. One with no value yet takes such input as plain text.
        if (!current.is_null()) return fail("\"" + text + "\" is not a value for " + property);
        return Json(text);
    }
    return parsed;
}

}  // namespace

const Json* findObject(const Json& doc, const std::string& name) {
    return findObject(const_cast<Json&>(doc), name);  // finds without changing
}

Json* findObject(Json& doc, const std::string& name) {
    // The pointer leads into the list inside doc, so it holds only until that list changes or the
    // document is replaced.
    auto [list, i] = findPlace(doc, name);
    return list ? &(*list)[i] : nullptr;
}

// Gives the list and the index rather than the object, because removing and reordering need the
// list. The first match in the tree's order wins; a null list means there is none.
std::pair<Json*, std::size_t> findPlace(Json& doc, const std::string& name) {
    std::pair<Json*, std::size_t> found{nullptr, 0};
    auto visit = [&](Json& list, std::size_t i) {
        if (!sameName(list[i]["name"].get<std::string>(), name)) return false;
        found = {&list, i};
        return true;
    };
    walk(doc, visit);
    return found;
}

FormDesign::FormDesign(Json doc, fs::path file, Validator validate)
    : doc_(std::move(doc)), file_(std::move(file)), validate_(std::move(validate)) {}

// The validator sees the text as given, not as this class would write it. The design starts
// without a file, so save refuses until one is set, which open does.
Result<std::unique_ptr<FormDesign>> FormDesign::fromText(const std::string& text, Validator validate) {
    auto parsed = parseOrderedJson(text);
    HOST_TRY(parsed);
    Json doc = std::move(parsed).value();
    // A list or a bare number parses as JSON too, but the editing code looks up keys at the root
    // and so needs an object there.
    if (!doc.is_object()) return fail("the file is not valid JSON");
    if (validate) HOST_TRY(validate(text));
    return std::unique_ptr<FormDesign>(new FormDesign(std::move(doc), {}, std::move(validate)));
}

Result<std::unique_ptr<FormDesign>> FormDesign::open(const fs::path& file, Validator validate) {
    auto text = readFile(file);
    HOST_TRY(text);
    auto d = fromText(*text, std::move(validate));
    if (!d) return fail("the file " + file.string() + " is not a valid form: " + d.reason());
    (*d)->file_ = file;
    (*d)->signature_ = (*d)->diskSignature();
    return d;
}

namespace {

// Two spaces a level; a list of plain values (a colour, items) on one line.
void write(const Json& j, int depth, std::string& out) {
    // The closing bracket stands at pad and the members one level deeper at inner: two and four
    // spaces at depth 1.
    const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    if (j.is_object()) {
        if (j.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        std::size_t i = 0;
        for (auto it = j.begin(); it != j.end(); ++it, ++i) {
            // The key goes through dump so that quotes and control characters in it are escaped.
            out += inner + Json(it.key()).dump() + ": ";
            write(it.value(), depth + 1, out);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += pad + "}";
    } else if (j.is_array()) {
        // [255, 0, 0] stays on one line; a single object or list among the entries puts each entry
        // on its own line.
        bool flat = std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_primitive(); });
        if (j.empty() || flat) {
            out += "[";
            for (std::size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump();
            out += "]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < j.size(); ++i) {
            out += inner;
            write(j[i], depth + 1, out);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += pad + "]";
    } else {
        out += j.dump();
    }
}

}  // namespace

// Besides being what save writes, this exact text becomes the signature afterwards, so the same
// document must give the same text each time.
std::string FormDesign::text() const {
    std::string out;
    write(doc_, 0, out);
    return out + "\n";
}

// The signature is the whole content, not a hash or a time. A file that can't be read, for
// whatever reason, gives a marker starting with byte 1, with which no JSON text can begin, so a
// file deleted after opening counts as changed.
std::string FormDesign::diskSignature() const {
    auto t = readFile(file_);
    return t ? *t : std::string("\x01missing");
}

// A design that has no file yet has nothing to differ from and is never reported as changed.
bool FormDesign::changedOnDisk() const { return !file_.empty() && diskSignature() != signature_; }

std::vector<std::string> FormDesign::objectNames() const {
    std::vector<std::string> names;
    // walk takes a document it may change, so this const method gives it a copy. The visitor gives
    // false each time to go on to the end of the tree.
    Json copy = doc_;
    auto visit = [&](Json& list, std::size_t i) {
        names.push_back(list[i]["name"].get<std::string>());
        return false;
    };
    walk(copy, visit);
    return names;
}

std::vector<std::pair<std::string, std::string>> FormDesign::properties(const std::string& name) const {
    std::vector<std::pair<std::string, std::string>> out;
    Json copy = doc_;
    const Json* o = findObject(copy, name);
    if (!o) return out;
    // {"x": 4, "font": {"size": 10}} gives ("x", "4") and ("font.size", "10"), paths in the form
    // that set takes. Lists appear whole as JSON text, and an empty nested object gives no entry.
    // The object's own "objects" list is left out, but a key of that name deeper down is not.
    std::function<void(const Json&, const std::string&)> flatten = [&](const Json& j, const std::string& prefix) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (prefix.empty() && it.key() == "objects") continue;
            const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
            if (it.value().is_object()) flatten(it.value(), path);
            else out.emplace_back(path, it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
        }
    };
    flatten(*o, "");
    return out;
}

// The names are gathered aside first, so an unknown one leaves the old selection as it was. What
// is kept is the spelling in the document, not that of the caller.
Result<> FormDesign::select(const std::vector<std::string>& names) {
    std::vector<std::string> picked;
    for (const std::string& n : names) {
        Json* o = findObject(doc_, n);
        if (!o) return fail("the form has no object " + n);
        picked.push_back((*o)["name"].get<std::string>());
    }
    selection_ = std::move(picked);
    return {};
}

// Changes made through here happen whole or not at all. The change works on a copy, and if it or
// the validator fails, the document, the undo steps and the selection stay untouched, so a change
// may fail halfway through. It must work on the document it is handed: pointers into doc_ lead to
// the old state.
Result<> FormDesign::edit(const std::function<Result<>(Json&)>& change) {
    Json next = doc_;
    HOST_TRY(change(next));
    if (validate_) {
        auto ok = validate_(next.dump(2));
        if (!ok) return fail("the form would not open so: " + ok.reason());
    }
    // The old document is moved, not copied, into the undo list, which leaves doc_ without its
    // content until next is moved in below.
    undo_.push_back(std::move(doc_));
    if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
    // The redo steps followed on from the state just replaced and no longer fit the new one.
    redo_.clear();
    doc_ = std::move(next);
    changed_ = true;
    // Selected objects that are gone (or renamed) leave the selection.
    std::vector<std::string> kept;
    for (const std::string& n : selection_)
        if (findObject(doc_, n)) kept.push_back(n);
    selection_ = std::move(kept);
    return {};
}

namespace {

// Turns the null of findObject into a failure with a reason; on success the pointer leads into the
// document passed in.
Result<Json*> need(Json& doc, const std::string& name) {
    Json* o = findObject(doc, name);
    if (!o) return fail("the form has no object " + name);
    return o;
}

// A missing value, a text or a fraction such as 12.5 counts as 0, so an object without "x" that is
// moved by 8 ends at 8.
int intAt(const Json& o, const char* key) { return o.contains(key) && o[key].is_number_integer() ? o[key].get<int>() : 0; }

// The JSON at a place the file names by path ("bands.detail", "groups.0.footer"), or null.
Json* atPath(Json& doc, const std::string& path) {
    // Unlike slot, this makes nothing: the first part that isn't there sets the pointer to null,
    // which ends the loop.
    Json* at = &doc;
    std::size_t start = 0;
    for (std::size_t dot; at && start <= path.size(); start = dot + 1) {
        dot = path.find('.', start);
        // The last part is made to end at the path's size, so the next start is one past it and
        // the loop stops.
        if (dot == std::string::npos) dot = path.size();
        std::string part = path.substr(start, dot - start);
        if (at->is_array() && isIndex(part) && std::stoul(part) < at->size()) at = &(*at)[std::stoul(part)];
        else if (at->is_object() && at->contains(part)) at = &(*at)[part];
        else at = nullptr;
    }
    return at;
}

// The page is the value of a key, not an entry of a list, so findObject can't reach it and it is
// tested for here. "Page" always means it, whatever its own name is.
bool isPage(const Json& doc, const std::string& parent) {
    return doc.contains("page") && doc["page"].is_object() &&
           (sameName(parent, "Page") || (doc["page"].contains("name") && doc["page"]["name"].is_string() &&
                                         sameName(parent, doc["page"]["name"].get<std::string>())));
}

// The list of objects that `parent` holds (made when it holds none yet):
// the page's, an object's, or that of a place named by path.
Result<Json*> objectsOf(Json& doc, const std::string& parent) {
    // The order decides when names clash: the page first, then an object, and a path only when
    // neither matches.
    Json* list = nullptr;
    if (isPage(doc, parent)) {
        list = &doc["page"]["objects"];
    } else if (Json* p = findObject(doc, parent)) {
        list = &(*p)["objects"];
    } else if (parent.find('.') != std::string::npos) {
        Json* at = atPath(doc, parent);
        if (!at || !at->is_object()) return fail("the file has no place " + parent);
        list = &(*at)["objects"];
    } else {
        return fail("the form has no object " + parent);
    }
    // Indexing a missing "objects" has just inserted a null, which becomes an empty list here. A
    // value of another type is refused rather than overwritten.
    if (list->is_null()) *list = Json::array();
    if (!list->is_array()) return fail("the place " + parent + " holds no list of objects");
    return list;
}

}  // namespace

// A position may become negative; only sizes have a lower limit, in resize and shift.
Result<> FormDesign::move(const std::string& name, int dx, int dy) {
    return edit([&](Json& doc) -> Result<> {
        auto o = need(doc, name);
        HOST_TRY(o);
        (**o)["x"] = intAt(**o, "x") + dx;
        (**o)["y"] = intAt(**o, "y") + dy;
        return {};
    });
}

Result<> FormDesign::resize(const std::string& name, int dw, int dh) {
    return edit([&](Json& doc) -> Result<> {
        auto o = need(doc, name);
        HOST_TRY(o);
        int w = intAt(**o, "w") + dw, h = intAt(**o, "h") + dh;
        // Zero is allowed: a width of 20 can shrink by 20, but by 21 it fails.
        if (w < 0 || h < 0) return fail("the object " + name + " can't be made smaller than nothing");
        (**o)["w"] = w;
        (**o)["h"] = h;
        return {};
    });
}

// All names go through one edit, so they are one undo step, and a failure at the third object also
// drops the moves of the first two. A name listed twice is shifted twice.
Result<> FormDesign::shift(const std::vector<std::string>& names, int dx, int dy, bool resize) {
    if (names.empty()) return fail("nothing is selected");
    return edit([&](Json& doc) -> Result<> {
        for (const std::string& name : names) {
            auto o = need(doc, name);
            HOST_TRY(o);
            // When resizing, dx and dy are added to the width and height instead of the position.
            const char* a = resize ? "w" : "x";
            const char* b = resize ? "h" : "y";
            int u = intAt(**o, a) + dx, v = intAt(**o, b) + dy;
            if (resize && (u < 0 || v < 0)) return fail("the object " + name + " can't be made smaller than nothing");
            (**o)[a] = u;
            (**o)[b] = v;
        }
        return {};
    });
}

Result<> FormDesign::set(const std::string& name, const std::string& property, const std::string& value) {
    if (property.empty()) return fail("no property is named");
    if (property == "kind") return fail("an object's kind is not changed; add an object of the other kind");
    if (property == "name") {
        HOST_TRY(validName(value));
        Json* other = findObject(doc_, value);
        Json* self = findObject(doc_, name);
        // The lookup ignores case, so an object given its own name in other letters finds itself;
        // comparing the two pointers lets that through.
        if (other && other != self) return fail("the form has an object " + value + " already");
    }
    auto done = edit([&](Json& doc) -> Result<> {
        auto o = need(doc, name);
        HOST_TRY(o);
        auto s = slot(**o, property);
        // slot comes first because valueFor needs the present value to choose the type: a missing
        // property arrives as null and is judged by its name, while an "x" of 10 set to "24"
        // becomes the number 24.
        HOST_TRY(s);
        auto v = valueFor(**s, property, value);
        HOST_TRY(v);
        **s = std::move(v).value();
        return {};
    });
    if (done && property == "name")
        for (std::string& n : selection_)
            if (sameName(n, name)) n = value;
    return done;
}

// As set does, but the path starts at the root of the file instead of at an object.
Result<> FormDesign::setFile(const std::string& property, const std::string& value) {
    if (property.empty()) return fail("no property is named");
    return edit([&](Json& doc) -> Result<> {
        auto s = slot(doc, property);
        HOST_TRY(s);
        auto v = valueFor(**s, property, value);
        HOST_TRY(v);
        **s = std::move(v).value();
        return {};
    });
}

Result<> FormDesign::add(const std::string& kind, const std::string& name, const std::string& parent, int x, int y,
                         int w, int h) {
    HOST_TRY(validName(name));
    if (findObject(doc_, name)) return fail("the form has an object " + name + " already");
    if (w < 0 || h < 0) return fail("a size is never below nothing");
    return edit([&](Json& doc) -> Result<> {
        auto found = objectsOf(doc, parent);
        HOST_TRY(found);
        Json* list = *found;
        if (list->is_null()) *list = Json::array();
        Json o = Json::object();
        o["name"] = name;
        o["kind"] = kind;
        o["x"] = x;
        o["y"] = y;
        o["w"] = w;
        o["h"] = h;
        // These kinds start out showing their own name until another text is set.
        if (kind == "text" || kind == "button" || kind == "checkbox") o["text"] = name;
        // The end of the list is the front, as bringForward counts it, so a new object lies over
        // its neighbours.
        list->push_back(std::move(o));
        return {};
    });
}

Result<> FormDesign::remove(const std::string& name) {
    return edit([&](Json& doc) -> Result<> {
        auto [list, i] = findPlace(doc, name);
        if (!list) return fail("the form has no object " + name);
        // What the object holds goes with it, and edit then takes the names that are gone out of
        // the selection.
        list->erase(i);
        return {};
    });
}

Result<> FormDesign::align(Edge edge, const std::vector<std::string>& names) {
    if (names.size() < 2) return fail("aligning needs two objects or more");
    return edit([&](Json& doc) -> Result<> {
        std::vector<Json*> objs;
        for (const std::string& n : names) {
            auto o = need(doc, n);
            HOST_TRY(o);
            objs.push_back(*o);
        }
        // The first named object gives the line the others align to.
        const Json& a = *objs[0];
        // The figures are read once, before the others are written.
        const int x = intAt(a, "x"), y = intAt(a, "y"), w = intAt(a, "w"), h = intAt(a, "h");
        for (std::size_t k = 1; k < objs.size(); ++k) {
            Json& o = *objs[k];
            const int ow = intAt(o, "w"), oh = intAt(o, "h");
            switch (edge) {
                case Edge::Left: o["x"] = x; break;
                // With the first object at x 10 and 100 wide, one 40 wide goes to 10 + 100 - 40 =
                // 70, where both end at 110.
                case Edge::Right: o["x"] = x + w - ow; break;
                case Edge::Top: o["y"] = y; break;
                case Edge::Bottom: o["y"] = y + h - oh; break;
                // With the same figures, 10 + (100 - 40) / 2 = 40. The division drops an odd half,
                // and a wider object gets a smaller x than the first.
                case Edge::CenterX: o["x"] = x + (w - ow) / 2; break;
                case Edge::CenterY: o["y"] = y + (h - oh) / 2; break;
            }
        }
        return {};
    });
}

Result<> FormDesign::sameSize(const std::vector<std::string>& names) {
    if (names.size() < 2) return fail("making objects the same size needs two objects or more");
    return edit([&](Json& doc) -> Result<> {
        auto first = need(doc, names[0]);
        HOST_TRY(first);
        // As in align, the first named object is the model; a size it lacks counts as 0 and is
        // written so to the others.
        const int w = intAt(**first, "w"), h = intAt(**first, "h");
        for (std::size_t k = 1; k < names.size(); ++k) {
            auto o = need(doc, names[k]);
            HOST_TRY(o);
            (**o)["w"] = w;
            (**o)["h"] = h;
        }
        return {};
    });
}

Result<> FormDesign::bringForward(const std::string& name) {
    return edit([&](Json& doc) -> Result<> {
        auto [list, i] = findPlace(doc, name);
        if (!list) return fail("the form has no object " + name);
        // Later entries lie in front. The object trades places with the next in its own list, one
        // step a call. Failing inside the edit means that a refusal leaves no undo step.
        if (i + 1 >= list->size()) return fail("the object " + name + " is in front already");
        std::swap((*list)[i], (*list)[i + 1]);
        return {};
    });
}

Result<> FormDesign::sendBack(const std::string& name) {
    return edit([&](Json& doc) -> Result<> {
        auto [list, i] = findPlace(doc, name);
        if (!list) return fail("the form has no object " + name);
        // The test also keeps i - 1 from wrapping round, as i is unsigned.
        if (i == 0) return fail("the object " + name + " is at the back already");
        std::swap((*list)[i], (*list)[i - 1]);
        return {};
    });
}

// The result is a JSON list in the order of the names, each object with all it holds, which is the
// form pasteShifted reads. If an object and its holder are both named, the inner one is in it
// twice, and pasting gives the two different names.
Result<std::string> FormDesign::copy(const std::vector<std::string>& names) const {
    if (names.empty()) return fail("nothing is selected");
    Json copy = doc_;
    Json out = Json::array();
    for (const std::string& n : names) {
        Json* o = findObject(copy, n);
        if (!o) return fail("the form has no object " + n);
        out.push_back(*o);
    }
    return out.dump();
}

Result<> FormDesign::paste(const std::string& clipboard, const std::string& parent) {
    return pasteShifted(clipboard, parent, 0, 0);
}

Result<> FormDesign::pasteShifted(const std::string& clipboard, const std::string& parent, int dx, int dy) {
    auto parsed = parseOrderedJson(clipboard);
    if (!parsed || !parsed->is_array()) return fail("the clipboard holds no objects of a form");
    Json objs = std::move(parsed).value();
    // Every pasted object (and each it holds) gets a name the form does not have.
    std::vector<std::string> taken = objectNames();
    // If the form has Button1 the copy becomes Button1_2, and if that is taken too, Button1_3.
    // Each name given is added to taken, so the copies can't clash with one another either. The
    // base stays the name as copied, so endings don't pile up.
    std::function<void(Json&)> rename = [&](Json& o) {
        if (!isDesignObject(o)) return;
        std::string base = o["name"].get<std::string>(), n = base;
        for (int k = 2; std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return sameName(t, n); });
             ++k)
            n = base + "_" + std::to_string(k);
        o["name"] = n;
        taken.push_back(n);
        if (o.contains("objects") && o["objects"].is_array())
            for (Json& c : o["objects"]) rename(c);
    };
    std::vector<std::string> names;
    for (Json& o : objs) {
        rename(o);
        if (!isDesignObject(o)) continue;
        // Only the outermost objects are shifted; those they hold keep their own "x" and "y".
        o["x"] = intAt(o, "x") + dx;
        o["y"] = intAt(o, "y") + dy;
        names.push_back(o["name"].get<std::string>());
    }
    HOST_TRY(edit([&](Json& doc) -> Result<> {
        auto found = objectsOf(doc, parent);
        HOST_TRY(found);
        Json* list = *found;
        int bottom = 0;
        for (Json& o : objs) {
            // Copies at y 10 with height 20 and at y 5 with height 40 reach down to 45, so a band
            // of height 30 grows to 45 and one of 60 stays.
            if (isDesignObject(o)) bottom = std::max(bottom, intAt(o, "y") + intAt(o, "h"));
            list->push_back(o);
        }
        // A report band grows to hold the copies, as it does for an added object.
        Json* band = parent.find('.') != std::string::npos ? atPath(doc, parent) : nullptr;
        if (band && band->is_object() && intAt(*band, "h") < bottom) (*band)["h"] = bottom;
        return {};
    }));
    // Set after the edit, because edit itself filters the selection, and so that a failed paste
    // leaves the old one in place.
    selection_ = std::move(names);
    return {};
}

// Unlike a paste, a name that is taken is a failure and not a reason to rename.
Result<> FormDesign::insert(const std::vector<Json>& objects, const std::string& parent, int bandHeight) {
    if (objects.empty()) return fail("there is nothing to add");
    std::vector<std::string> names;
    for (const Json& o : objects) {
        if (!isDesignObject(o)) return fail("an object to add needs a name and a kind");
        const std::string n = o["name"].get<std::string>();
        HOST_TRY(validName(n));
        // The names gathered so far are tested as well, since two of the new objects could share a
        // name that the form doesn't have.
        if (findObject(doc_, n) || std::any_of(names.begin(), names.end(), [&](auto& m) { return sameName(m, n); }))
            return fail("the form has an object " + n + " already");
        names.push_back(n);
    }
    HOST_TRY(edit([&](Json& doc) -> Result<> {
        auto found = objectsOf(doc, parent);
        HOST_TRY(found);
        for (const Json& o : objects) (*found)->push_back(o);
        // A report band is as high as its "h"; a lower one grows to hold what is added.
        Json* band = parent.find('.') != std::string::npos ? atPath(doc, parent) : nullptr;
        if (band && band->is_object() && intAt(*band, "h") < bandHeight) (*band)["h"] = bandHeight;
        return {};
    }));
    selection_ = std::move(names);
    return {};
}

// The cast is for atPath's signature, which changes nothing. The pointer leads into doc_, so it
// must not be kept across an edit, undo or redo, each of which replaces the document.
const Json* FormDesign::at(const std::string& place) const { return atPath(const_cast<Json&>(doc_), place); }

std::string FormDesign::placeOf(const std::string& name) const {
    // Walks the file keeping the path, to name the list the object stands in.
    std::string found;
    std::function<bool(const Json&, const std::string&)> search = [&](const Json& j, const std::string& path) {
        if (j.is_object()) {
            if (j.contains("objects") && j["objects"].is_array())
                for (const Json& o : j["objects"])
                    if (isDesignObject(o) && sameName(o["name"].get<std::string>(), name)) {
                        // The page gives "Page", an object that holds others gives its name, and
                        // another place gives its path, such as "groups.0.footer".
                        found = path == "page" ? "Page" : isDesignObject(j) ? j["name"].get<std::string>() : path;
                        return true;
                    }
            for (auto it = j.begin(); it != j.end(); ++it)
                if (search(it.value(), path.empty() ? it.key() : path + "." + it.key())) return true;
        } else if (j.is_array()) {
            for (std::size_t i = 0; i < j.size(); ++i)
                if (search(j[i], path + "." + std::to_string(i))) return true;
        }
        return false;
    };
    search(doc_, "");
    return found;
}

// Whole documents change places between the two lists. The design counts as changed afterwards,
// even if this brings back the state last saved.
Result<> FormDesign::undo() {
    if (undo_.empty()) return fail("there is nothing to undo");
    redo_.push_back(std::move(doc_));
    doc_ = std::move(undo_.back());
    undo_.pop_back();
    changed_ = true;
    return {};
}

Result<> FormDesign::redo() {
    if (redo_.empty()) return fail("there is nothing to redo");
    // No depth check is needed: undo and redo only pass steps between the lists, so their sum
    // stays within what edit allowed.
    undo_.push_back(std::move(doc_));
    doc_ = std::move(redo_.back());
    redo_.pop_back();
    changed_ = true;
    return {};
}

Result<> FormDesign::save(bool overwrite) {
    if (file_.empty()) return fail("the design has no file to save to");
    if (!overwrite && changedOnDisk()) return fail("the file " + file_.string() + " was changed since it was opened");
    // Kept in one string because it is both what is written and the new signature; that way the
    // design's own save isn't taken for a change by another program.
    const std::string content = text();
    // The temporary file is in the same folder because a rename can replace the target in one step
    // only within a file system. Until then the old file stays whole.
    std::string tmpl = (file_.parent_path() / (file_.filename().string() + ".saving-XXXXXX")).string();
    // mkstemp writes the name it chose into the string, which the rename and the removal then use.
    // It makes the file readable by its owner alone, hence the fchmod below.
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return fail("the file " + file_.string() + " cannot be written: " + std::strerror(errno));
    bool ok = true;
    for (std::size_t done = 0; ok && done < content.size();) {
        // A write may take fewer bytes than asked: if 4096 of 10000 go through, the next one
        // starts at 4096. The leading :: is needed because write alone means the JSON writer
        // above.
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // errno is taken at once, before the calls below can overwrite it.
    std::string why = ok ? "" : std::strerror(errno);
    // The data must reach the disk before the rename, or a crash could leave the file's name on
    // incomplete content.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    ::fchmod(fd, 0644);
    ::close(fd);
    std::error_code ec;
    if (ok) {
        fs::rename(tmpl, file_, ec);
        if (ec) {
            ok = false;
            why = ec.message();
        }
    }
    if (!ok) {
        // ec is used again here, which is why the rename's message was copied into why first.
        fs::remove(tmpl, ec);
        return fail("the file " + file_.string() + " could not be saved: " + why);
    }
    changed_ = false;
    signature_ = content;
    return {};
}

}  // namespace host::design
