// Reading the fields of a form or report file's JSON objects: each field of
// the type the file format gives it, else a FieldError with the reason the
// loader reports ("\"x\" must be a whole number"). Missing fields take their
// defaults.
#pragma once

#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "host/core/geometry.h"

namespace host::jsonfields {

struct FieldError {
    std::string why;
};

// A whole number of the int range, else refused (not cut to fit).
inline int intOf(const nlohmann::json& j, const char* key, int def = 0) {
    if (!j.contains(key)) return def;
    const nlohmann::json& v = j[key];
    if (!v.is_number_integer()) throw FieldError{std::string("\"") + key + "\" must be a whole number"};
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(INT_MAX)
                                             : v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX;
    if (!fits) throw FieldError{std::string("\"") + key + "\" is too large a number"};
    return v.get<int>();
}

// Places and sizes in twips lie within plus or minus this (about 11,650
// inches), so that the sums the layout makes of them and the pixels painted
// from them stay far inside the int range.
inline constexpr int kMaxTwips = 16777216;

// A place or size in twips; `of` says whose it is (" of the object OK"), for
// the reason a refusal gives.
inline int twipsOf(const nlohmann::json& j, const char* key, int def, const std::string& of) {
    if (!j.contains(key)) return def;
    const nlohmann::json& v = j[key];
    if (!v.is_number_integer()) throw FieldError{std::string("\"") + key + "\" must be a whole number"};
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(kMaxTwips)
                                             : v.get<std::int64_t>() >= -kMaxTwips && v.get<std::int64_t>() <= kMaxTwips;
    if (!fits)
        throw FieldError{std::string("\"") + key + "\"" + of + " must be from -" + std::to_string(kMaxTwips) + " to " +
                         std::to_string(kMaxTwips) + " twips"};
    return v.get<int>();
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
