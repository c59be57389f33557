// The host's two small pattern languages.
#pragma once

#include <string>

namespace host::data {

// Search patterns: ".." stands for any run of characters, "@" for any one
// character, every other character for itself ("%", "_", "*", "[" too). The
// whole value must match. Characters, not bytes, are counted. ".." is read
// from the left: "..." is any run followed by a point. With `ignoreCase`
// letters compare by host::foldCase.
bool matchesPattern(const std::string& value, const std::string& pattern, bool ignoreCase);

// The fixed beginning of a search pattern (up to its first ".." or "@").
std::string patternPrefix(const std::string& pattern);

// File masks of the listing: "?" one character, "*" any run; letter case is
// ignored (host::foldCase). Every other character stands for itself. A mask
// ending in ".*" also matches a name without extension (extensionStart in
// filesystem.h gives npos) by the mask without its ".*", so "*.*" means
// every file: "README" and ".profile" too.
bool matchesMask(const std::string& fileName, const std::string& mask);

}  // namespace host::data
