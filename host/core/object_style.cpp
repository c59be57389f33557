// Reading an object's place and style from a form or report file's JSON, one
// rule for both kinds of file.
#include "host/core/object_style.h"

#include "host/core/json_fields.h"

namespace host {

using nlohmann::json;
using Bad = jsonfields::FieldError;
using jsonfields::boolOf;
using jsonfields::colorOf;
using jsonfields::intOf;
using jsonfields::strOf;

// Builds a Font or a whole ObjectStyle from a JSON object, with objectStyleOf handing the nested
// "font" to fontOf. The first bad field throws, so a caller gets a complete style or none.
Font fontOf(const json& j) {
    if (!j.is_object()) throw Bad{"a font is an object"};
    Font f;
    f.family = strOf(j, "family", "Arial");
    if (j.contains("size")) {
        if (!j["size"].is_number()) throw Bad{"a font size is a number"};
        f.points = j["size"].get<double>();
    }
    f.bold = boolOf(j, "bold", false);
    f.italic = boolOf(j, "italic", false);
    return f;
}

ObjectStyle objectStyleOf(const json& j, const std::string& name) {
    ObjectStyle s;
    s.rect = {intOf(j, "x"), intOf(j, "y"), intOf(j, "w"), intOf(j, "h")};
    // Zero passes, so an object may be flat; x and y may be negative.
    if (s.rect.w < 0 || s.rect.h < 0) throw Bad{"the object " + name + " has a negative size"};
    s.text = strOf(j, "text");
    if (j.contains("font")) s.font = fontOf(j["font"]);
    // Null is let through for the fill alone; a null "textColor" reaches colorOf, which throws
    // because it is not an array.
    if (j.contains("fill") && !j["fill"].is_null()) s.fill = colorOf(j["fill"]);
    if (j.contains("frame")) {
        const json& fj = j["frame"];
        if (!fj.is_object()) throw Bad{"the frame of " + name + " is not an object"};
        // Without "style" this gives 0, so a frame that has just a colour stays undrawn.
        s.frame.style = intOf(fj, "style");
        if (fj.contains("color")) s.frame.color = colorOf(fj["color"]);
        s.frame.thickness = intOf(fj, "thickness", 15);
    }
    if (j.contains("textColor")) s.textColor = colorOf(j["textColor"]);
    s.alignment = strOf(j, "align", "left");
    return s;
}

}  // namespace host
