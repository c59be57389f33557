// The host's two small pattern languages.
#pragma once

#include <string>

namespace host::data {

// Search patterns: ".." stands for any run of characters, "@" for any one
// character, every other character for itself ("%", "_", "*", "[" too). The
// whole value must match. Characters, not bytes, are counted.
bool matchesPattern(const std::string& value, const std::string& pattern, bool ignoreCase);

// The fixed beginning of a search pattern (up to its first ".." or "@").
std::string patternPrefix(const std::string& pattern);

// File masks of the listing: "?" one character, "*" any run; letter case is
// ignored. A mask ending in ".*" also matches a name without extension.
bool matchesMask(const std::string& fileName, const std::string& mask);

}  // namespace host::data
