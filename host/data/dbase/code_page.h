// The code pages a dBASE file's text can be in, and how a file names its
// own: a `.cpg` side file first, then the header's language driver byte,
// else cp1252. Text goes in and out of the host as UTF-8; a character the
// code page cannot hold is refused, never replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/result.h"

namespace host::data::dbase {

enum class CodePage { Cp437, Cp850, Cp1252, Latin1, Utf8 };

// "cp437", "cp850", "cp1252", "latin-1", "UTF-8".
std::string codePageName(CodePage cp);

// The code page a `.cpg` file's text names ("UTF-8", "1252", "ANSI 1252",
// "CP850", "ISO-8859-1", "88591", ...; letter case and blanks ignored);
// nullopt for a text it does not know.
std::optional<CodePage> codePageFromCpg(std::string_view text);

// The code page of a language driver byte; nullopt for 0 (none given) and
// for a driver whose code page the host cannot read.
std::optional<CodePage> codePageFromDriver(std::uint8_t driver);
// The driver byte the host writes for a code page (0 for latin-1, which
// has none: a `.cpg` names it).
std::uint8_t driverFor(CodePage cp);

// Bytes of the code page to UTF-8. Every byte decodes (cp1252's five unused
// bytes to the control characters of the same number); in a UTF-8 file a
// malformed sequence decodes as U+FFFD.
std::string decode(CodePage cp, std::string_view bytes);
// UTF-8 to bytes of the code page; a failure names the first character the
// code page cannot hold.
Result<std::string> encode(CodePage cp, std::string_view utf8);

// The longest start of `utf8` whose encoding fits in `bytes` bytes, cut at a
// character boundary (where typing stops when a field is full).
std::string fitToBytes(CodePage cp, std::string_view utf8, int bytes);

}  // namespace host::data::dbase
