// The layout of a dBASE III/IV table file (.dbf): a 32-byte header, one
// 32-byte descriptor per field, the byte 0x0D, then fixed-width records,
// each a deletion flag ('*' deleted, ' ' live) and its fields' bytes, and
// an optional end mark 0x1A. Numbers in the header are little-endian.
// This file reads and writes the header and turns a field's bytes into a
// host value and back; it touches no file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.h"
#include "host/core/value.h"
#include "host/data/dbase/code_page.h"

namespace host::data::dbase {

inline constexpr std::size_t kHeaderBytes = 32;
inline constexpr std::size_t kDescriptorBytes = 32;
inline constexpr char kHeaderEnd = 0x0D;
inline constexpr char kFileEnd = 0x1A;
inline constexpr int kMaxDigits = 15;  // significant digits a number field can hold as a host number

// A field as the file describes it.
struct DbfField {
    std::string name;       // up to 10 characters, as stored (upper case by custom)
    char type = 'C';        // C N F L D M
    int length = 0;         // bytes in the record
    int decimals = 0;       // N and F only
    std::size_t offset = 0; // of its first byte in the record (after the deletion flag)

    // A number field too wide for a host number: shown as stored, as text,
    // and never written.
    bool exactText() const { return (type == 'N' || type == 'F') && digits() > kMaxDigits; }
    int digits() const { return length - (decimals > 0 ? 1 : 0); }
};

struct DbfHeader {
    std::uint8_t version = 0x03;   // 0x03 dBASE III, 0x83 with memo; 0x04/0x8B dBASE IV
    Date lastUpdate{};             // year 1900..2155
    std::uint32_t recordCount = 0;
    std::uint16_t headerSize = 0;
    std::uint16_t recordSize = 0;
    std::uint8_t driver = 0;       // language driver byte
    std::vector<DbfField> fields;

    bool hasMemo() const { return version == 0x83 || version == 0x8B; }
    bool dBase4Memo() const { return version == 0x8B; }
};

// Reads and checks a header from the file's first bytes (all of the header,
// or as much as the file holds). A failure says what is wrong; `fileSize`
// lets it tell a truncated file.
Result<DbfHeader> parseHeader(std::string_view bytes, std::uint64_t fileSize);

// The header's bytes, descriptors and terminator included (headerSize bytes).
std::string headerBytes(const DbfHeader& h);
// The fixed part only (the first 32 bytes): version, date, counts.
std::string headerPrefix(const DbfHeader& h);

// Lays the fields out (offsets, record size, header size) and checks what a
// new file may hold. The fields' names are given in the host's text.
Result<DbfHeader> makeHeader(std::vector<DbfField> fields, bool dBase4, CodePage cp);

// A field's bytes (the stored text, already decoded for C fields is not
// required: decoding happens here) as a host value: C text without trailing
// blanks, N/F a number (text as stored when exactText()), L a Logical
// (T/t/Y/y, F/f/N/n; '?' and blank give blank), D a date (blank and
// "00000000" give blank). An unreadable number or date gives its stored
// text. M gives its block number as LongInt (the memo file reads the text).
Value decodeField(const DbfField& f, CodePage cp, std::string_view bytes);

// A host value as the field's bytes (exactly f.length of them). Refuses,
// naming the field, a value of the wrong kind, text the code page cannot
// hold or too long for the field, and a number too wide for it.
Result<std::string> encodeField(const DbfField& f, CodePage cp, const Value& v);

// The memo field's bytes that point at `block` (0: no memo).
std::string memoPointer(const DbfField& f, std::uint32_t block);

}  // namespace host::data::dbase
