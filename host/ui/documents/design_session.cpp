// A form or report open in design mode: its file's design model, the selection,
// and the keys and clicks that edit it (see design_session.h).
#include "host/ui/documents/design_session.h"

#include <algorithm>

#include "host/ui/code_unit.h"
#include "host/ui/form.h"
#include "host/ui/form_file.h"
#include "host/ui/runtime.h"
#include "host/ui/tab_order.h"

namespace host::ui {

// Turns a designer's keys and clicks into edits of a design model and shows the result in a form.
// An edit goes through apply, which changes the model and then rebuilds the form's object tree
// from the model's text, so the model holds the state and the form is a picture of it. Object
// pointers last only until the next rebuild, which is why the selection is kept by name and looked
// up again. A change of selection alone skips the rebuild and repaints. The clipboard is one
// string for the whole process, shared by the sessions.
std::string& designClipboard() {
    static std::string text;
    return text;
}

namespace {

// The rectangle must lie wholly within the area; touching edges count. With x = 100 and w = 50, an
// object from 100 to 150 is in, one from 100 to 151 is not.
bool inside(const Rect& r, int x, int y, int w, int h) {
    return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h;
}

}  // namespace

design::Validator designValidator() {
    return [](const std::string& text) -> Result<> {
        HOST_TRY(FormLoader::fromText(text, FormLoader::Tolerance::Design));
        return {};
    };
}

DesignSession::DesignSession(Form& form, std::unique_ptr<design::FormDesign> model, Rebuilder rebuild)
    : form_(form), model_(std::move(model)), rebuild_(std::move(rebuild)) {
    // Without a rebuilder the form is reloaded as a form file; rebuild calls this function
    // unconditionally, so it must not stay empty.
    if (!rebuild_) rebuild_ = [](Form& f, const std::string& text) { return FormLoader::reload(f, text); };
}

Result<std::unique_ptr<Form>> DesignSession::openForm(Runtime& rt, const std::filesystem::path& file) {
    // Designed from the file's own text, so that nothing of it is lost.
    auto opened = design::FormDesign::open(file, designValidator());
    HOST_TRY(opened);
    std::unique_ptr<design::FormDesign> model = std::move(opened).value();
    auto loaded = FormLoader::fromText(model->text(), FormLoader::Tolerance::Design);
    HOST_TRY(loaded);
    std::unique_ptr<Form> f = std::move(loaded).value();
    // The session keeps a reference to the form that will own it. This holds because only the
    // unique_ptr is moved on return, while the Form stays where it is.
    auto session = std::make_unique<DesignSession>(*f, std::move(model));
    // Which objects the form's code names: its unit bound to a copy.
    if (const UnitFactory* factory = f->codeUnit.empty() ? nullptr : rt.code().find(f->codeUnit)) {
        // The unit's constructor runs against this throwaway form, so what it binds never lands on
        // the form being designed. Only the names are kept; unit, binder and form go at the end of
        // the block, in that order. If the copy does not load, codeNames stays empty and
        // mayRenameOrDelete asks nothing.
        if (auto scratch = FormLoader::fromText(session->model().text(), FormLoader::Tolerance::Design)) {
            (*scratch)->attachTo(rt);
            UnitBinder binder(**scratch);
            auto unit = (*factory)(**scratch, binder);
            session->codeNames = binder.named();
        }
    }
    f->document = std::move(session);
    return f;
}

// Null also when the form has no document, since a dynamic_cast of a null pointer gives null.
DesignSession* designOf(const Form& f) { return dynamic_cast<DesignSession*>(f.document.get()); }

Result<> DesignSession::rebuild() {
    // An edit may change which tables the design uses, so the cached field list is dropped before
    // the tree is built. showSelection comes last because it must find the selected object in the
    // new tree.
    fields_.reset();
    HOST_TRY(rebuild_(form_, model_->text()));
    showSelection();
    return {};
}

// Only the first selected name decides selected_. A form without a runtime has no desktop to
// repaint, but selected_ is still updated.
void DesignSession::showSelection() {
    const auto& sel = model_->selection();
    selected_ = sel.empty() ? nullptr : form_.object(sel.front());
    if (Runtime* rt = form_.runtime()) rt->desktop().repaint(form_);
}

// When the edit fails, its error is returned and the form is not rebuilt.
Result<> DesignSession::apply(const std::function<Result<>(design::FormDesign&)>& edit) {
    HOST_TRY(edit(*model_));
    return rebuild();
}

bool DesignSession::designs(const UIObject& o) const {
    if (o.kind() == ObjectKind::Page || o.kind() == ObjectKind::Form) return false;
    return design::findObject(model_->document(), o.name()) != nullptr;
}

// A plain click starts from an empty list, so it selects just this object, or nothing if the
// object is not the design's own. With extend the list starts as the current selection: a selected
// object is taken out, another is added, and a click beside the design's objects leaves the
// selection as it was.
void DesignSession::click(UIObject& o, bool extend) {
    if (tabOrderMode) {
        // Each object that takes the focus gets the next place, once.
        if (!designs(o) || !o.isFocusable()) return;
        // Erasing first moves an object clicked twice to the end: clicks on A, B, A give the order
        // B, A. The list so far is written to the file's tabOrder after each click.
        std::erase(tabPicked_, o.name());
        tabPicked_.push_back(o.name());
        nlohmann::ordered_json list = tabPicked_;
        apply([&](design::FormDesign& m) { return m.setFile("tabOrder", list.dump()); }).discard();
        return;
    }
    std::vector<std::string> names;
    if (extend) names = model_->selection();
    if (designs(o)) {
        auto it = std::find(names.begin(), names.end(), o.name());
        if (it != names.end() && extend) names.erase(it);
        else names.push_back(o.name());
    }
    model_->select(names).discard();  // every name came from the tree
    showSelection();
}

void DesignSession::selectWithin(int x, int y, int w, int h) {
    std::vector<std::string> names;
    for (const std::string& n : model_->objectNames())
        if (UIObject* o = form_.object(n); o && inside(o->pageRect(), x, y, w, h)) names.push_back(n);
    model_->select(names).discard();
    showSelection();
}

void DesignSession::selectNone() {
    model_->select({}).discard();
    showSelection();
}

void DesignSession::selectNext(int step) {
    const auto names = model_->objectNames();
    if (names.empty()) return;
    long i = -1;
    if (!model_->selection().empty()) {
        auto it = std::find(names.begin(), names.end(), model_->selection().front());
        if (it != names.end()) i = it - names.begin();
    }
    const long n = static_cast<long>(names.size());
    // With nothing selected, a forward step starts at the first object and a backward one at the
    // last. Otherwise the index wraps; n is added because % keeps the sign in C++: from 0 with
    // step -1 and n = 3, -1 % 3 is -1, and (-1 + 3) % 3 gives 2.
    i = i < 0 ? (step > 0 ? 0 : n - 1) : ((i + step) % n + n) % n;
    model_->select({names[static_cast<std::size_t>(i)]}).discard();
    showSelection();
}

Result<> DesignSession::moveSelection(int dx, int dy, bool resize) {
    const auto names = model_->selection();
    return apply([&](design::FormDesign& m) { return m.shift(names, dx, dy, resize); });
}

bool DesignSession::keyPress(const KeyPress& k) {
    // Ctrl chooses the distance and Shift, passed on as resize, chooses what it does: with a grid
    // step of 60, Ctrl+Shift+Right widens by 60 twips, while Right alone moves by 15.
    const int step = k.ctrl ? gridStep : kPixelTwips;
    auto arrow = [&](int dx, int dy) {
        moveSelection(dx * step, dy * step, k.shift).discard();
        return true;
    };
    switch (k.vk) {
        case VK_TAB: selectNext(k.shift ? -1 : 1); return true;
        case VK_LEFT: return arrow(-1, 0);
        case VK_RIGHT: return arrow(1, 0);
        case VK_UP: return arrow(0, -1);
        case VK_DOWN: return arrow(0, 1);
        case VK_DELETE: {
            // A copy, so that removals cannot change the list being walked. Each name is asked
            // about and removed by itself; a refusal keeps that object and goes on with the next.
            const auto names = model_->selection();
            for (const std::string& n : names)
                if (mayRenameOrDelete(n)) apply([&](design::FormDesign& m) { return m.remove(n); }).discard();
            return true;
        }
        case VK_F8: tryInRunMode().discard(); return true;
        case VK_RETURN:
            // Enter belongs to the designer only while a field is picked; otherwise false leaves
            // the key to the form's own handling.
            if (!pickedField) return false;
            addPickedField().discard();
            return true;
        default: break;
    }
    // Ctrl+Alt is left alone, since Windows reports AltGr that way and AltGr types characters on
    // many keyboards.
    if (!k.ctrl || k.alt) return false;
    // Letters come as their virtual key codes ('A'..'Z'); with Ctrl they type nothing.
    const std::string c = k.vk >= 'A' && k.vk <= 'Z' ? std::string(1, static_cast<char>(k.vk - 'A' + 'a')) : "";
    if (c == "z" && !k.shift) {
        if (model_->undo()) rebuild().discard();
        return true;
    }
    if ((c == "z" && k.shift) || c == "y") {
        if (model_->redo()) rebuild().discard();
        return true;
    }
    if (c == "s") {
        save().discard();
        return true;
    }
    if (c == "c" || c == "x") {
        // Cut removes the objects only once the copy has succeeded and is on the clipboard, so a
        // failed copy loses nothing.
        if (auto clip = model_->copy(model_->selection())) {
            designClipboard() = *clip;
            if (c == "x")
                for (const std::string& n : std::vector(model_->selection()))
                    apply([&](design::FormDesign& m) { return m.remove(n); }).discard();
        }
        return true;
    }
    if (c == "v") {
        if (!designClipboard().empty()) paste().discard();
        return true;
    }
    return false;
}

void DesignSession::setTabOrderMode(bool on) {
    // Reports have no tab order mode, so the request is ignored there. The earlier clicks are
    // forgotten on switching either way, and the next round starts again at the first place.
    tabOrderMode = on && !report;
    tabPicked_.clear();
    if (tabOrderMode) selectNone();
}

std::vector<std::pair<std::string, int>> DesignSession::tabNumbers() const {
    std::vector<std::pair<std::string, int>> out;
    int n = 0;
    for (UIObject* o : tabOrderOf(form_)) out.emplace_back(o->name(), ++n);
    return out;
}

bool DesignSession::mayRenameOrDelete(const std::string& name) {
    bool named = false;
    for (const std::string& n : codeNames) {
        // Code may name an object by its path, so only the part after the last dot counts:
        // "Box1.Ok" gives "Ok", which matches "OK" because case is ignored. A name without a dot
        // is taken whole.
        std::string last = n.substr(n.rfind('.') == std::string::npos ? 0 : n.rfind('.') + 1);
        named = named || (last.size() == name.size() &&
                          std::equal(last.begin(), last.end(), name.begin(), [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          }));
    }
    if (!named) return true;
    Runtime* rt = form_.runtime();
    // Without a runtime nobody can be asked, so the answer is no.
    return rt && rt->MsgQuestion("Design", "The form's code attaches handlers to " + name +
                                               "; without it the form will not open again.\nChange it anyway?") ==
                     "ja";
}

Result<> DesignSession::save() {
    Runtime* rt = form_.runtime();
    bool overwrite = false;
    // A file changed on disk is overwritten only after the user answers "ja"; without a runtime to
    // ask, the save fails. In both refusals the model is not written.
    if (model_->changedOnDisk()) {
        if (!rt) return fail("the file was changed since it was opened");
        if (rt->MsgQuestion("Save", "The file " + form_.hostName + " was changed since it was opened.\nSave over it?") !=
            "ja")
            return fail("the file was changed since it was opened; it was not saved");
        overwrite = true;
    }
    auto saved = model_->save(overwrite);
    if (!saved && rt) rt->MsgInfo("Save", "Could not save " + form_.hostName + ":\n" + saved.reason());
    return saved;
}

Result<> DesignSession::tryInRunMode() {
    Runtime* rt = form_.runtime();
    if (!rt) return fail("the form has no host");
    // Reports are handled first and return here, so the check for compiled code below concerns
    // forms only.
    if (report) {
        // The preview of the design as it stands; closing it comes back here.
        auto tried = rt->tryReport(model_->text(), form_.hostName, form_.file);
        if (!tried) rt->reportFailure("preview report " + form_.hostName + ": " + tried.reason());
        return tried;
    }
    if (!form_.codeUnit.empty()) {
        rt->MsgInfo("Try", "The form " + form_.hostName +
                               " has code of its own; it can only be run from its file, since its handlers act on "
                               "real tables.");
        return fail("the form has compiled code");
    }
    auto tried = rt->tryForm(model_->text(), form_.hostName);
    if (!tried) rt->reportFailure("try form " + form_.hostName + ": " + tried.reason());
    return tried;
}

}  // namespace host::ui
