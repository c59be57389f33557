// Forms are JSON files. The file describes the window, the page, the data
// model and the object tree; see the README for the format.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/ui/form.h"

namespace host::ui {

class FormLoader {
public:
    // Reads a form (or script) file. nullopt-like: null with the reason when
    // the file is missing or malformed. The result is not open yet.
    static std::unique_ptr<Form> fromFile(const std::filesystem::path& file, std::string* reason);
    static std::unique_ptr<Form> fromText(const std::string& json, std::string* reason);
    // Builds a form in code (host documents such as table views).
    static std::unique_ptr<Form> empty(const std::string& name, const std::string& title);
    static void adopt(Form& f, UIObject& parent, std::unique_ptr<UIObject> child);
};

}  // namespace host::ui
