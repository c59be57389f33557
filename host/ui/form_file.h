// Forms are JSON files. The file describes the window, the page, the data
// model and the object tree; see the README for the format.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/core/result.h"
#include "host/ui/form.h"

namespace host::ui {

// The most a form file may hold, far above any real form: objects nested
// inside objects this deep (the page's own objects are at depth 1), and this
// many objects in all. A file past either fails to load with the reason, so
// that a damaged or hostile file cannot exhaust the stack or the memory.
inline constexpr int kMaxObjectNesting = 64;
inline constexpr long kMaxFormObjects = 10000;

class FormLoader {
public:
    // Reads a form (or script) file: the form, which the caller owns, or the
    // reason when the file is missing or malformed. The form is not open yet.
    static Result<std::unique_ptr<Form>> fromFile(const std::filesystem::path& file);
    // In design mode an object of a kind this version does not know is
    // allowed: it stands in the tree as an outlined box (its file keeps it as
    // it is); run mode refuses such a form.
    enum class Tolerance { Run, Design };
    // A script file (kind "script", played by host/script) is not a form.
    static Result<std::unique_ptr<Form>> fromText(const std::string& json, Tolerance tolerance = Tolerance::Run);
    // Builds a form's tree anew from its file's text (a design being edited);
    // the form stays open, its selection and focus are cleared.
    static Result<> reload(Form& f, const std::string& json);
    // Gives an open form the tree (and window, data model) of another one.
    static void adoptTree(Form& f, std::unique_ptr<Form> fresh);
    // Builds a form in code (host documents such as table views).
    static std::unique_ptr<Form> empty(const std::string& name, const std::string& title);
    static void adopt(Form& f, UIObject& parent, std::unique_ptr<UIObject> child);
};

}  // namespace host::ui
