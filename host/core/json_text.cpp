// Parsing a JSON text behind the nesting guard, with the place of a syntax
// error given as a line and a column a person can find in an editor.
#include "host/core/json_text.h"

#include <string>

#include "host/core/json_nesting.h"

namespace host {

namespace {

// Line and column of a byte offset, both from 1; a column counts characters,
// not the bytes of UTF-8.
std::string placeOf(std::string_view text, std::size_t byte) {
    long line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

template <class Json>
Result<Json> parse(std::string_view text) {
    if (!jsonNestingAllowed(text))
        return fail("its JSON is nested more than " + std::to_string(kMaxJsonNesting) + " deep");
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const typename Json::parse_error& e) {
        // nlohmann counts the byte it stopped at from 1.
        std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        std::string what = e.what();
        auto colon = what.rfind(": ");
        return fail("the file is not valid JSON at " + placeOf(text, at) +
                    (colon == std::string::npos ? "" : ": " + what.substr(colon + 2)));
    } catch (const typename Json::exception& e) {  // a number too large for any number type
        std::string what = e.what();
        auto bracket = what.find("] ");
        return fail("the file is not valid JSON: " + (bracket == std::string::npos ? what : what.substr(bracket + 2)));
    }
}

}  // namespace

Result<nlohmann::json> parseJson(std::string_view text) { return parse<nlohmann::json>(text); }

Result<nlohmann::ordered_json> parseOrderedJson(std::string_view text) { return parse<nlohmann::ordered_json>(text); }

}  // namespace host
