// Reading the fields of a form or report file's JSON objects: each field of
// the type the file format gives it, else a FieldError with the reason the
// loader reports ("\"x\" must be a whole number"). Missing fields take their
// defaults.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/core/geometry.h"

namespace host::jsonfields {

struct FieldError {
    std::string why;
};

inline int intOf(const nlohmann::json& j, const char* key, int def = 0) {
    if (!j.contains(key)) return def;
    if (!j[key].is_number_integer()) throw FieldError{std::string("\"") + key + "\" must be a whole number"};
    return j[key].get<int>();
}

inline std::string strOf(const nlohmann::json& j, const char* key, const std::string& def = "") {
    if (!j.contains(key)) return def;
    if (!j[key].is_string()) throw FieldError{std::string("\"") + key + "\" must be a text"};
    return j[key].get<std::string>();
}

inline bool boolOf(const nlohmann::json& j, const char* key, bool def) {
    if (!j.contains(key)) return def;
    if (!j[key].is_boolean()) throw FieldError{std::string("\"") + key + "\" must be true or false"};
    return j[key].get<bool>();
}

// A colour is [red, green, blue], each 0 to 255.
inline Color colorOf(const nlohmann::json& j) {
    if (!j.is_array() || j.size() != 3) throw FieldError{"a colour is [red, green, blue]"};
    for (int i = 0; i < 3; ++i)
        if (!j[i].is_number_integer() || j[i].get<int>() < 0 || j[i].get<int>() > 255)
            throw FieldError{"a colour's parts are 0 to 255"};
    return Color{j[0].get<int>(), j[1].get<int>(), j[2].get<int>()};
}

}  // namespace host::jsonfields
