// An object's place and style as form and report files write them: "x",
// "y", "w", "h", "text", "font", "fill", "frame", "textColor" and "align".
// Form files, report files and the designer read them here alike, so an
// object that one of them takes the others take too.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/core/geometry.h"

namespace host {

struct ObjectStyle {
    Rect rect;
    std::string text;
    Font font;
    std::optional<Color> fill;  // none, or "fill": null: what lies behind shows through
    Frame frame;
    Color textColor;
    std::string alignment = "left";  // left, center, right; other words are kept as written
};

// A font: {"family", "size" (points, any number), "bold", "italic"}; the
// missing parts take Font's defaults. Throws jsonfields::FieldError.
Font fontOf(const nlohmann::json& j);

// The place and style of the object `name` (its name, for the reasons);
// missing keys take their defaults. Throws jsonfields::FieldError on a key of
// the wrong type and on a negative width or height.
ObjectStyle objectStyleOf(const nlohmann::json& j, const std::string& name);

}  // namespace host
