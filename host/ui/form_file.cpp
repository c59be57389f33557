// Reads a form file's JSON into a form: its window, data model, page and
// object tree, refusing what the host cannot show with the reason.
#include "host/ui/form_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "host/core/json_fields.h"
#include "host/core/json_text.h"
#include "host/core/object_style.h"
#include "host/core/whole_file.h"

#include "host/ui/tab_order.h"

namespace host::ui {

using nlohmann::json;

namespace {

using Bad = host::jsonfields::FieldError;
using host::jsonfields::boolOf;
using host::jsonfields::colorOf;
using host::jsonfields::intOf;
using host::jsonfields::strOf;

// Counts the objects read so far, against the form's limits.
struct Budget {
    // Handed by reference through the whole recursion, so the limit holds for the form's objects
    // together and not for each branch.
    long objects = 0;
};

// Builds one object and, by recursion, those inside it. Faults are thrown as Bad, which fromText()
// turns into a failed result; `where` names the container for the messages. The caller owns what
// comes back.
std::unique_ptr<UIObject> objectOf(const json& j, const std::string& where, bool tolerant, int depth, Budget& budget) {
    // Checked before anything is read, so the recursion stops here. The page's objects enter at
    // depth 1: depth 64 still loads, 65 is refused.
    if (depth > kMaxObjectNesting)
        throw Bad{"objects are nested more than " + std::to_string(kMaxObjectNesting) + " deep in " + where};
    // Counts before looking at the kind, so placeholders use up the budget too. The 10000th object
    // passes and the next one fails.
    if (++budget.objects > kMaxFormObjects)
        throw Bad{"the form has more than " + std::to_string(kMaxFormObjects) + " objects"};
    if (!j.is_object()) throw Bad{"an object in " + where + " is not a JSON object"};
    std::string name = strOf(j, "name");
    std::string kindName = strOf(j, "kind");
    auto kind = objectKindFromName(kindName);
    if (kind && !formsHold(*kind)) kind.reset();  // a report's kind
    // An unknown object without a name gets no placeholder even in a design; it falls through to
    // the error below.
    if (!kind && tolerant && !name.empty()) {
        // A kind of a later version: a placeholder the design shows outlined.
        auto o = std::make_unique<UIObject>(ObjectKind::Box, name);
        // Negative sizes become 0. The placeholder returns early, so objects nested in it are
        // neither built nor counted.
        o->rect = {intOf(j, "x"), intOf(j, "y"), std::max(0, intOf(j, "w")), std::max(0, intOf(j, "h"))};
        o->text = "(" + kindName + ")";
        o->frame = {5, Color{128, 128, 128}, 15};
        return o;
    }
    // Form and Page are real kinds but not for a nested object: fromText() makes the root and the
    // page itself.
    if (!kind || *kind == ObjectKind::Form || *kind == ObjectKind::Page)
        throw Bad{"the object " + (name.empty() ? "in " + where : name) + " has an unknown kind \"" + kindName + "\""};
    if (name.empty()) throw Bad{"an object in " + where + " has no name"};
    auto o = std::make_unique<UIObject>(*kind, name);
    ObjectStyle style = objectStyleOf(j, name);
    o->rect = style.rect;
    o->text = std::move(style.text);
    o->font = std::move(style.font);
    o->fill = style.fill;
    o->frame = style.frame;
    o->textColor = style.textColor;
    o->alignment = std::move(style.alignment);
    // Records whether the file set an alignment at all, which the alignment value alone could not
    // tell from a default.
    o->alignmentSet = j.contains("align");
    o->readOnly = boolOf(j, "readOnly", false);
    o->boundField = strOf(j, "field");
    o->table = strOf(j, "table");
    o->tabStop = boolOf(j, "tabStop", true);
    if (j.contains("lines")) {
        if (!j["lines"].is_array()) throw Bad{"the lines of " + name + " are not a list"};
        for (const json& lj : j["lines"]) {
            TextLine line;
            line.text = strOf(lj, "text");
            if (lj.contains("font")) line.font = fontOf(lj["font"]);
            o->lines.push_back(line);
        }
    }
    if (j.contains("items")) {
        if (!j["items"].is_array()) throw Bad{"the items of " + name + " are not a list"};
        for (const json& it : j["items"]) {
            if (!it.is_string()) throw Bad{"an item of " + name + " is not a text"};
            o->items.push_back(it.get<std::string>());
        }
        // Selections count from 1, so a filled list starts on its first item. An empty list keeps
        // its initial selection.
        if (!o->items.empty()) o->selection = 1;
    }
    // Gives the box a logical value from the start, the one type Form::setValue() accepts for it.
    if (*kind == ObjectKind::CheckBox) o->unboundValue = Value(false);
    if (j.contains("objects")) {
        if (!j["objects"].is_array()) throw Bad{"the objects of " + name + " are not a list"};
        // The children share this budget, go one level deeper and report their faults under this
        // object's name.
        for (const json& cj : j["objects"]) o->add(objectOf(cj, name, tolerant, depth + 1, budget));
    }
    return o;
}

}  // namespace

// Either a complete form or a reason comes back: the form is held locally until the end, so a
// fault halfway destroys what was built.
Result<std::unique_ptr<Form>> FormLoader::fromText(const std::string& text, Tolerance tolerance) {
    auto parsed = parseJson(text);
    HOST_TRY(parsed);
    json j = std::move(parsed).value();
    if (!j.is_object()) return fail("the file is not valid JSON");
    try {
        auto form = std::make_unique<Form>();
        std::string kind = strOf(j, "kind", "form");
        if (kind != "form" && kind != "script") throw Bad{"unknown kind \"" + kind + "\""};
        if (kind == "script") throw Bad{"it is a script, not a form"};
        std::string name = strOf(j, "name", "form");
        // Replaces the root that the constructor made, to carry the file's name. It has to come
        // before the page is added, since a page on the old root would go with it.
        form->setTree(std::make_unique<UIObject>(ObjectKind::Form, name));
        form->title = strOf(j, "title");
        form->codeUnit = strOf(j, "code");
        if (j.contains("window")) {
            const json& w = j["window"];
            if (!w.is_object()) throw Bad{"\"window\" must be an object"};
            form->window.dialog = boolOf(w, "dialog", false);
            form->window.titleBar = boolOf(w, "titleBar", true);
            // These defaults depend on `dialog`, which is why it is read first. A dialog that says
            // nothing more has a title bar but no control menu, sizing border or size boxes; a key
            // in the file overrides its default.
            form->window.controlMenu = boolOf(w, "controlMenu", !form->window.dialog);
            form->window.sizingBorder = boolOf(w, "sizingBorder", !form->window.dialog);
            form->window.minimizeBox = boolOf(w, "minimizeBox", !form->window.dialog);
            form->window.maximizeBox = boolOf(w, "maximizeBox", !form->window.dialog);
        }
        if (j.contains("tabOrder")) {
            if (!j["tabOrder"].is_array()) throw Bad{"\"tabOrder\" must be a list of object names"};
            for (const json& n : j["tabOrder"]) {
                if (!n.is_string()) throw Bad{"\"tabOrder\" must be a list of object names"};
                // The names are merely collected here, as the objects they refer to are not built
                // yet.
                form->tabOrderNames.push_back(n.get<std::string>());
            }
        }
        if (j.contains("dataModel")) {
            if (!j["dataModel"].is_array()) throw Bad{"\"dataModel\" must be a list"};
            for (const json& t : j["dataModel"]) {
                DataModelTable dm;
                dm.table = strOf(t, "table");
                if (dm.table.empty()) throw Bad{"a data-model table has no name"};
                dm.type = strOf(t, "type", "standard");
                if (t.contains("fields")) {
                    for (const json& f : t["fields"]) {
                        if (!f.is_object()) throw Bad{"a data-model field is not an object"};
                        dm.fields.emplace_back(strOf(f, "name"), strOf(f, "type"));
                    }
                }
                form->dataModel.push_back(dm);
            }
        }
        if (kind == "form") {
            if (!j.contains("page") || !j["page"].is_object()) throw Bad{"the form has no page"};
            const json& pj = j["page"];
            auto page = std::make_unique<UIObject>(ObjectKind::Page, strOf(pj, "name", "Page"));
            page->rect = {0, 0, intOf(pj, "w"), intOf(pj, "h")};
            if (page->rect.w <= 0 || page->rect.h <= 0) throw Bad{"the page needs a width and a height"};
            page->fill = Color{192, 192, 192};
            if (pj.contains("fill")) page->fill = colorOf(pj["fill"]);
            if (pj.contains("objects")) {
                if (!pj["objects"].is_array()) throw Bad{"the page's objects are not a list"};
                // One budget for all of the page's objects, declared outside the loop so that the
                // count does not start again with each of them.
                Budget budget;
                for (const json& oj : pj["objects"])
                    page->add(objectOf(oj, "the page", tolerance == Tolerance::Design, 1, budget));
            }
            // The page joins the form once its whole tree has been read, and the form takes
            // ownership of it.
            FormLoader::adopt(*form, form->root(), std::move(page));
        }
        // Has to follow the building of the page, because the names are checked against the form's
        // objects. A failure is thrown to leave by the same way as the other faults.
        if (auto fits = checkTabOrder(*form, form->tabOrderNames); !fits) throw Bad{fits.reason()};
        return form;
    } catch (const Bad& b) {
        return fail(b.why);
    } catch (const std::exception& e) {
        // Other standard exceptions, such as a type error from the JSON library, also end as a
        // failed result instead of reaching the caller.
        return fail(e.what());
    }
}

Result<std::unique_ptr<Form>> FormLoader::fromFile(const std::filesystem::path& file) {
    FileText read = readWholeFile(file);
    if (read.fault == FileText::Fault::Missing) return fail("the file " + file.string() + " does not exist");
    if (!read) return fail("the file " + file.string() + " cannot be read");
    // Uses the default tolerance, Run, so a file with an unknown kind of object is refused here.
    // The reason does not name the file, hence the prefix added below.
    auto form = fromText(read.text);
    if (!form) return fail("the file " + file.string() + " is not a valid form: " + form.reason());
    return form;
}

std::unique_ptr<Form> FormLoader::empty(const std::string& name, const std::string& title) {
    auto form = std::make_unique<Form>();
    form->setTree(std::make_unique<UIObject>(ObjectKind::Form, name));
    form->title = title;
    // The page gets no size here and skips the size check of fromText(), so the code that builds
    // the document has to set its rect.
    auto page = std::make_unique<UIObject>(ObjectKind::Page, "Page");
    page->fill = Color{192, 192, 192};
    FormLoader::adopt(*form, form->root(), std::move(page));
    return form;
}

Result<> FormLoader::reload(Form& f, const std::string& text) {
    // The new form is read completely before `f` is touched, so a text with a fault leaves the
    // form being edited as it was.
    auto fresh = fromText(text, Tolerance::Design);
    HOST_TRY(fresh);
    adoptTree(f, std::move(fresh).value());
    return {};
}

void FormLoader::adoptTree(Form& f, std::unique_ptr<Form> fresh) {
    // Takes the root out of `fresh`, which must not be asked for its name or page afterwards.
    // setTree() attaches the objects to `f`, as `fresh` is destroyed when this function ends. The
    // form's mode, file and bindings are not replaced.
    f.setTree(fresh->takeTree());
    f.title = fresh->title;
    f.window = fresh->window;
    f.dataModel = fresh->dataModel;
    f.codeUnit = fresh->codeUnit;
    f.tabOrderNames = fresh->tabOrderNames;
}

void FormLoader::adopt(Form& f, UIObject& parent, std::unique_ptr<UIObject> child) {
    // `child` is empty after the move, so the pointer that add() returns is the one to go on with;
    // the parent owns the object.
    UIObject* c = parent.add(std::move(child));
    c->attachToForm(&f);
}

}  // namespace host::ui
