// A form or report file being designed: the file's JSON as it was read
// (every key kept, also those this version does not know, in the file's
// order), the selected objects, and the undo and redo stacks. Each edit is
// checked by loading the edited file as the host would; an edit the file
// could not hold changes nothing and gives the reason. Saving writes the
// file atomically (a temporary file beside it, then a rename) with a
// two-space indent and the keys in the order they had.
//
// Objects are named by their "name" wherever they stand in the tree (the
// page's objects, a table frame's, a report band's). Properties are named as
// the file names them, a dotted path for nested ones: text, x, y, w, h,
// font.size, font.bold, fill, frame.style, frame.color, field, readOnly ...
// A value is read as JSON where it is JSON (12, true, [255, 0, 0]), else
// taken as text.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/core/result.h"

namespace host::design {

using Json = nlohmann::ordered_json;

// Loads a file's text as the host would, to check an edit: the reason when
// it would not open.
using Validator = std::function<Result<>(const std::string& text)>;

enum class Edge { Left, Right, Top, Bottom, CenterX, CenterY };

class FormDesign {
public:
    static Result<std::unique_ptr<FormDesign>> open(const std::filesystem::path& file, Validator validate);
    static Result<std::unique_ptr<FormDesign>> fromText(const std::string& text, Validator validate);

    const Json& document() const { return doc_; }
    std::string text() const;  // as it would be saved
    const std::filesystem::path& file() const { return file_; }
    bool changed() const { return changed_; }

    // ---- selection
    Result<> select(const std::vector<std::string>& names);
    const std::vector<std::string>& selection() const { return selection_; }
    // The objects' names in the tree's order (Tab walks them).
    std::vector<std::string> objectNames() const;

    // An object's properties as the panel shows them: each key of its file
    // entry (nested ones as dotted paths, "font.size") with its value as
    // JSON text (texts without quotes); the objects it holds left out.
    std::vector<std::pair<std::string, std::string>> properties(const std::string& name) const;

    // ---- edits (each one step of undo)
    Result<> move(const std::string& name, int dx, int dy);
    Result<> resize(const std::string& name, int dw, int dh);
    // Moves (or resizes) several objects as one step.
    Result<> shift(const std::vector<std::string>& names, int dx, int dy, bool resize);
    Result<> set(const std::string& name, const std::string& property, const std::string& value);
    // Sets a property of the file itself (title, window.dialog, page.w, page.fill ...).
    Result<> setFile(const std::string& property, const std::string& value);
    Result<> add(const std::string& kind, const std::string& name, const std::string& parent, int x, int y, int w,
                 int h);
    Result<> remove(const std::string& name);
    Result<> align(Edge edge, const std::vector<std::string>& names);
    Result<> sameSize(const std::vector<std::string>& names);
    Result<> bringForward(const std::string& name);
    Result<> sendBack(const std::string& name);
    // Copies objects as text (for the clipboard); paste adds them into
    // `parent` with names made unique.
    Result<std::string> copy(const std::vector<std::string>& names) const;
    Result<> paste(const std::string& clipboard, const std::string& parent);
    // Pastes as above, each copy moved by (dx, dy), and selects the copies;
    // a report band they stick out of grows to hold them.
    Result<> pasteShifted(const std::string& clipboard, const std::string& parent, int dx, int dy);
    // Adds whole objects (each with its name, kind and place) into `parent`
    // as one step and selects them; a band `parent` whose height is below
    // `bandHeight` grows to it. Names the design has already are refused.
    Result<> insert(const std::vector<Json>& objects, const std::string& parent, int bandHeight = 0);
    // Where an object stands, named as `add` takes it: "Page", a box's or
    // table frame's name, or a report band's place ("bands.detail",
    // "groups.0.footer"); empty when the design has no such object.
    std::string placeOf(const std::string& name) const;
    // The JSON at a dotted place of the file ("bands.detail"), or null.
    const Json* at(const std::string& place) const;

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    Result<> undo();
    Result<> redo();

    // ---- the file
    // True when the file on disk is not what was read (or last saved).
    bool changedOnDisk() const;
    // Writes the file; refuses when it changed on disk since, unless `overwrite`.
    Result<> save(bool overwrite = false);

private:
    FormDesign(Json doc, std::filesystem::path file, Validator validate);
    // Applies an edit to a copy; keeps it when the copy still loads.
    Result<> edit(const std::function<Result<>(Json&)>& change);
    std::string diskSignature() const;

    Json doc_;
    std::filesystem::path file_;
    Validator validate_;
    std::vector<std::string> selection_;
    std::vector<Json> undo_, redo_;
    bool changed_ = false;
    std::string signature_;  // of the file as read or last saved
};

// The object with this name in a form or report document, or null.
Json* findObject(Json& doc, const std::string& name);
const Json* findObject(const Json& doc, const std::string& name);
// The list that holds it, and its place there.
std::pair<Json*, std::size_t> findPlace(Json& doc, const std::string& name);

}  // namespace host::design
