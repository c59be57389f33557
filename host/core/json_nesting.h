// How deep a JSON text nests its lists and objects, found by one pass over
// the text without parsing it. parseJson (json_text.h), the entry point of
// every JSON file the host reads, refuses a text nested deeper than
// kMaxJsonNesting before it parses it, so that no code walking the parsed
// tree by recursion can exhaust the stack on a damaged or hostile file.
#pragma once

#include <string_view>

namespace host {

inline constexpr int kMaxJsonNesting = 200;

// The deepest level of "[" and "{" outside strings (0 for a plain value).
// Brackets past a close that has no open are not counted.
int jsonNesting(std::string_view text);

// True when the text nests no deeper than kMaxJsonNesting.
inline bool jsonNestingAllowed(std::string_view text) { return jsonNesting(text) <= kMaxJsonNesting; }

}  // namespace host
