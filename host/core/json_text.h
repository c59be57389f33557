// The one way the host reads a JSON text: form and report files, their
// designs, a design's clipboard and property values. The text is first
// measured for nesting (json_nesting.h), so that nothing deeper than
// kMaxJsonNesting is ever parsed or walked, then parsed; a text that is not
// JSON is refused with the line and column where the parser stopped.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "host/core/result.h"

namespace host {

// The parsed value of `text`, or why it is refused: "its JSON is nested more
// than 200 deep", "the file is not valid JSON at line 3, column 12: ...",
// "the file is not valid JSON: number overflow".
Result<nlohmann::json> parseJson(std::string_view text);
// The same, keeping each object's keys in the order the text writes them, as
// a design does so that saving back moves no line.
Result<nlohmann::ordered_json> parseOrderedJson(std::string_view text);

}  // namespace host
