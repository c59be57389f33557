// A form open in design mode: its file's design model, and the keys and
// clicks that edit it. After every change the form's object tree is built
// again from the edited file, so both desktops show the design as it is. A
// new selection changes no file and keeps the tree: the object a click
// names is still there when the click returns.
//
// Keys: Tab and Shift+Tab select the next and previous object; the arrows
// move the selected objects by one screen pixel (15 twips), Ctrl+arrows by a
// grid step; Shift+arrows resize (Ctrl+Shift+arrows a grid step); Delete
// deletes them; Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste (between
// designs too); Ctrl+Z undoes, Ctrl+Shift+Z (and Ctrl+Y) redoes; Ctrl+S
// saves; F8 tries the form in run mode as it is now.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/design/form_design.h"
#include "host/ui/documents/document.h"
#include "host/ui/event.h"
#include "host/core/geometry.h"

namespace host::ui {

class Form;
class Runtime;
class UIObject;

inline constexpr int kPixelTwips = 15;
inline constexpr int kDefaultGridStep = 60;

class DesignSession : public Document {
public:
    // Opens a form file for design: its tree built from the file's own text
    // (objects of unknown kinds stand as outlined boxes, and the file keeps
    // them), the session its document, and the names its compiled code uses
    // noted. The form is not open yet.
    static Result<std::unique_ptr<Form>> openForm(Runtime& rt, const std::filesystem::path& file);

    // Builds the form's tree anew from the edited file's text (a form file
    // by default; a report's design view builds its bands).
    using Rebuilder = std::function<Result<>(Form&, const std::string& text)>;
    DesignSession(Form& form, std::unique_ptr<design::FormDesign> model, Rebuilder rebuild = {});

    design::FormDesign& model() { return *model_; }
    const design::FormDesign& model() const { return *model_; }
    int gridStep = kDefaultGridStep;
    // Where a mouse drag would put the selected objects now, for the
    // desktop to show while the button is held (page twips).
    std::vector<Rect> preview;
    // The user chose to close without saving.
    bool dropChanges = false;
    // Objects the form's compiled code attaches handlers to (the last part
    // of each name the code gives): renaming or deleting one asks first.
    std::vector<std::string> codeNames;
    // True when `name` may be renamed or deleted: no code names it, or the
    // user said so when asked.
    bool mayRenameOrDelete(const std::string& name);

    // Runs an edit of the model; on success the form shows the result.
    Result<> apply(const std::function<Result<>(design::FormDesign&)>& edit);

    // Whether the object is one of the design's own, which a click selects
    // (not the page, nor what the window draws around them: a report's band strips).
    bool designs(const UIObject& o) const;
    // Selects one object (a click), or adds it to the selection (Shift+click);
    // a click on anything else selects nothing.
    void click(UIObject& o, bool extend);
    // Selects the objects within a rectangle of the page (a rubber band).
    void selectWithin(int x, int y, int w, int h);
    // Selects nothing (a press on the empty page).
    void selectNone();
    // A key in design mode; true when it was a designer's key.
    bool keyPress(const KeyPress& k) override;
    // The object of the selection whose properties are shown (the first one);
    // null when nothing is selected.
    UIObject* selected() const { return selected_; }

    Result<> save();
    // Tries the form in run mode on its unsaved state (forms without code);
    // a form that cannot run (an object of a kind only a design allows) is
    // reported with its reason.
    Result<> tryInRunMode();

private:
    Result<> rebuild();
    // Marks the model's selection in the form and repaints it.
    void showSelection();
    Result<> moveSelection(int dx, int dy, bool resize);
    void selectNext(int step);

    Form& form_;
    std::unique_ptr<design::FormDesign> model_;
    Rebuilder rebuild_;
    UIObject* selected_ = nullptr;
};

// The design session a window shows; null for other windows.
DesignSession* designOf(const Form& f);

// The loader's check of a form file's text in design mode (objects of kinds
// this version does not know are allowed there).
design::Validator designValidator();

}  // namespace host::ui
