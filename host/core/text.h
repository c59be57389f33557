// Text helpers with the host's rules. Strings are UTF-8; positions, counts
// and widths count characters (code points), not bytes. Positions are
// 1-based; 0 means absent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// Number of characters.
long Size(std::string_view s);

// Position of the first occurrence of `sub` in `s` (exact), 0 when absent or
// when `sub` is empty.
long Search(std::string_view s, std::string_view sub);

// `count` characters from position `start`; a count of 0 or less, or a start
// beyond the end, gives ""; a start below 1 counts from 1.
std::string SubStr(std::string_view s, long start, long count);
// Everything from position `start` on.
std::string SubStr(std::string_view s, long start);

std::string Upper(std::string_view s);
std::string Lower(std::string_view s);

// Letter case folded for comparisons: the same on every machine (ASCII and
// the Latin-1 letters).
std::string foldCase(std::string_view s);

// Text comparison under a case setting.
bool textEquals(std::string_view a, std::string_view b, bool ignoreCase);
int textCompare(std::string_view a, std::string_view b, bool ignoreCase);

// True when `s` is valid UTF-8.
bool isValidUtf8(std::string_view s);

// The characters of `s`, each as the bytes of one code point; a byte that
// starts no well-formed UTF-8 sequence is a character of its own.
std::vector<std::string_view> characters(std::string_view s);

// Trims blanks (spaces and tabs) at both ends.
std::string trim(std::string_view s);

// `s` with its control characters other than line ends and tabs written as
// \xNN, for a terminal: a name read from a file can't move its cursor,
// clear it or change its colours.
std::string visibleControls(std::string_view s);

// `s` as a one-line cell draws it: each line break as "↵" (the CR of a CR LF
// pair as a zero-width space, so the pair shows one arrow), one character for
// each character of `s`, so that a caret counted in `s` stands at the same place.
std::string oneLineText(std::string_view s);

}  // namespace host
