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
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/design/form_design.h"
#include "host/ui/documents/design_policy.h"
#include "host/ui/documents/document.h"
#include "host/ui/event.h"
#include "host/ui/popup_menu.h"
#include "host/core/geometry.h"

namespace host::ui {

class Form;
class Runtime;
class UIObject;

inline constexpr int kPixelTwips = 15;
inline constexpr int kDefaultGridStep = 60;

// A point of a design as `add` names it: the place ("Page", a report band's
// "bands.detail" or "groups.0.footer", a box or table frame) and twips from
// that place's top-left.
struct DesignSpot {
    std::string in = "Page";
    int x = 0, y = 0;
};

// A report band as its design view shows it: the band's place in the file,
// the strip that shows it, and where in the strip the band's (0, 0) lies.
struct BandPlace {
    std::string path;   // "bands.pageHeader", "groups.0.footer"
    std::string strip;  // "Page Header", "Group Footer: Customer"
    int dx = 0, dy = 0;
    int width = 0;      // the paper's width between the margins
};

// A table of the design's data model with its fields, as the field list
// shows it: the name objects give it ("" for a report's main table, a
// link's name, a form's table host name) and the label it shows.
struct FieldTable {
    std::string label;
    std::string table;
    std::vector<std::pair<std::string, std::string>> fields;  // name, type code
    std::string reason;  // why its fields could not be read, else empty
};

// What a chosen menu item did: the command it amounts to ("add text Text1
// bands.pageHeader 600 100 1500 260"; empty for items that are no edit) and
// whether the design took it.
struct MenuOutcome {
    std::string chosen;
    std::string command;
    Result<> done;
};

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

    // ---- the designer's policy (design_menu.cpp)
    // A report's design: its bands are the places objects go, and it offers a report's kinds.
    bool report = false;
    std::vector<BandPlace> bands;
    // The place under a point of the page (twips): the innermost box or
    // table frame, else the band under it (a report), else the page.
    DesignSpot spotAt(int pageX, int pageY) const;
    // A place's area on the page (twips); none when the design has no such place.
    std::optional<Rect> placeArea(const std::string& in) const;
    // Adds an object of the offered kind at a spot: named uniquely, snapped
    // to the grid, moved in where it would stick out of its place (a band
    // lower than the object grows), and selected. `command` gets the edit
    // as the `add` command writes it.
    Result<> addAt(const KindOffer& kind, DesignSpot at, std::string* command = nullptr);
    // Adds a bound field with a label of the field's name, as a drop from the
    // field list does: on a report, a field in the detail and other bands
    // but the footers, where it adds an aggregate (Sum of a number field,
    // else Count).
    Result<> addField(const std::string& table, const std::string& field, DesignSpot at,
                      std::string* command = nullptr);
    // The data model's tables with their fields: a form's tables; a report's
    // main table and its links (read once after each change).
    const std::vector<FieldTable>& fieldList() const;
    // The field picked in the field list (its table's label and its name):
    // Enter adds it below the selection, else at the top-left of the page or
    // the first band.
    std::optional<std::pair<std::string, std::string>> pickedField;
    Result<> addPickedField();
    // The design's context menu at a spot. Items of submenus are written
    // "Add/Text", "Add field/customers/City".
    PopupMenu contextMenu(const DesignSpot& at) const;
    // Does what the menu item says at the spot.
    MenuOutcome runMenuItem(const std::string& item, const DesignSpot& at);
    // Shows the context menu through the desktop and does what is chosen;
    // none when nothing was chosen.
    std::optional<MenuOutcome> openMenu(const DesignSpot& at);
    // Pastes the designs' clipboard one grid step down and right of the
    // originals, into the place they came from (else the page or the first
    // band), and selects the copies.
    Result<> paste();
    // Every object's name on a tag above it (View > Show names); otherwise
    // only the selected objects' names show.
    bool showNames = false;
    // Tab order mode (forms): each click gives the clicked object the next
    // place in the form's `tabOrder`; the window numbers the objects.
    bool tabOrderMode = false;
    void setTabOrderMode(bool on);
    // The objects' numbers in the tab order as the window shows them.
    std::vector<std::pair<std::string, int>> tabNumbers() const;
    // A report band's lower edge dragged by dy twips: the band's height
    // changes (never below nothing).
    Result<> dragBandEdge(const std::string& band, int dy);
    // The band whose lower edge lies at a point of the page (within the
    // grip), for a drag of its height; empty when none.
    std::string bandEdgeAt(int pageX, int pageY) const;
    // The document's own properties the "Form properties..." or "Report
    // properties..." item offers: the keys as the file names them.
    std::vector<std::string> documentProperties() const;

    Result<> save();
    // Tries the form in run mode on its unsaved state (forms without code);
    // a form that cannot run (an object of a kind only a design allows) is
    // reported with its reason.
    Result<> tryInRunMode();
    // The design's place a property panel row names (the kind's rows).
    std::vector<PropertyRow> propertyRows(const std::string& name) const {
        return ui::propertyRows(*model_, name, report);
    }

private:
    Result<> rebuild();
    std::vector<FieldTable> readFieldList() const;
    // Marks the model's selection in the form and repaints it.
    void showSelection();
    Result<> moveSelection(int dx, int dy, bool resize);
    void selectNext(int step);

    Form& form_;
    std::unique_ptr<design::FormDesign> model_;
    Rebuilder rebuild_;
    UIObject* selected_ = nullptr;
    std::vector<std::string> tabPicked_;  // the clicks of tab order mode so far
    mutable std::optional<std::vector<FieldTable>> fields_;  // fieldList's, until the next change
};

// The designs' clipboard: objects copied in one design paste into another.
std::string& designClipboard();

// The design session a window shows; null for other windows.
DesignSession* designOf(const Form& f);

// The loader's check of a form file's text in design mode (objects of kinds
// this version does not know are allowed there).
design::Validator designValidator();

}  // namespace host::ui
