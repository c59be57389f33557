// The bytes of a .dbf file: its header and field descriptors read and written,
// and a field's bytes turned into a host value and back, without touching a file.
#include "host/data/dbase/dbf_format.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace host::data::dbase {

namespace {

// Little-endian: the bytes 0x41 0x01 give 0x0141, 321. Each byte goes through unsigned char first,
// or a char above 0x7F would be sign-extended and spoil the upper bits. The caller makes sure that
// at + 1 lies inside b.
std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

bool knownVersion(std::uint8_t v) { return v == 0x03 || v == 0x04 || v == 0x05 || v == 0x83 || v == 0x8B; }

// Strips NULs as well as spaces, since either may pad a field. The result is a view into the
// caller's bytes and lives no longer than they do.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Takes the text only when all of it is a plain decimal number. The loop keeps out exponents,
// "inf" and "nan", which from_chars would accept.
std::optional<double> parseNumber(std::string_view t) {
    if (t.empty()) return std::nullopt;
    std::string_view body = t;
    // from_chars refuses a leading plus sign, so it is dropped here.
    if (body.front() == '+') body.remove_prefix(1);
    bool digit = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c >= '0' && c <= '9') digit = true;
        else if (!(c == '.' || (c == '-' && i == 0))) return std::nullopt;
    }
    if (!digit) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    // The end pointer catches what the loop lets through: for "1.2.3" from_chars stops at the
    // second point, and the text is refused.
    if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::nullopt;
    return v;
}

std::string widthText(const DbfField& f) {
    std::string t = "width " + std::to_string(f.length);
    if (f.decimals) t += ", " + std::to_string(f.decimals) + " decimals";
    return t;
}

}  // namespace

// b holds the file's leading bytes, at least one when fileSize is not 0; fileSize is the length of
// the whole file. The version byte is tested before the length, so a short file of another kind is
// reported as no dBASE table rather than as truncated.
Result<DbfHeader> parseHeader(std::string_view b, std::uint64_t fileSize) {
    if (fileSize == 0) return fail("the file is empty");
    if (!knownVersion(static_cast<std::uint8_t>(b[0])))
        return fail("it is not a dBASE III or IV table (its first byte is " + std::to_string(static_cast<unsigned char>(b[0])) + ")");
    if (b.size() < kHeaderBytes) return fail("the file is truncated inside its header");
    DbfHeader h;
    h.version = static_cast<std::uint8_t>(b[0]);
    // The year byte counts from 1900, so 124 means 2024. The date is taken as it stands, without a
    // validity check.
    h.lastUpdate = {1900 + static_cast<unsigned char>(b[1]), static_cast<unsigned char>(b[2]), static_cast<unsigned char>(b[3])};
    h.recordCount = u32(b, 4);
    h.headerSize = u16(b, 8);
    h.recordSize = u16(b, 10);
    h.driver = static_cast<std::uint8_t>(b[29]);
    // The smallest header has the fixed part, one field descriptor and the end mark.
    if (h.headerSize < kHeaderBytes + kDescriptorBytes + 1) return fail("its header is damaged (header size " + std::to_string(h.headerSize) + ")");
    // The first test is about the file, the second about the bytes handed in; the second keeps the
    // reads of the field loop inside b.
    if (fileSize < h.headerSize || b.size() < h.headerSize) return fail("the file is truncated inside its header");

    std::size_t pos = kHeaderBytes;
    std::size_t offset = 0;
    // Each round tests the position before reading the byte there, and looks for the end mark
    // before asking for room for a whole descriptor, as the mark may be the header's last byte.
    while (true) {
        if (pos >= h.headerSize) return fail("its header is damaged (no end of the field list)");
        if (b[pos] == kHeaderEnd) break;
        if (pos + kDescriptorBytes > h.headerSize) return fail("its header is damaged (no end of the field list)");
        std::string_view d = b.substr(pos, kDescriptorBytes);
        DbfField f;
        std::size_t n = 0;
        while (n < 11 && d[n] != '\0') ++n;
        f.name = std::string(trimmed(d.substr(0, n)));
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
        // Read as unsigned, so that a width above 127 does not turn negative.
        f.length = static_cast<unsigned char>(d[16]);
        f.decimals = static_cast<unsigned char>(d[17]);
        // Counted from the first field, without the record's deletion flag: in a whole record the
        // field starts at offset + 1.
        f.offset = offset;
        const std::string which = "field " + std::to_string(h.fields.size() + 1);
        if (f.name.empty()) return fail("its header is damaged (" + which + " has no name)");
        for (char c : f.name)
            if (static_cast<unsigned char>(c) < 0x20) return fail("its header is damaged (the name of " + which + ")");
        bool fine = true;
        switch (f.type) {
            case 'C': fine = f.length >= 1; f.decimals = 0; break;
            case 'N':
            case 'F': fine = f.length >= 1 && f.decimals < f.length; break;
            case 'L': fine = f.length == 1; break;
            case 'D': fine = f.length == 8; break;
            case 'M': fine = f.length == 10; break;
            default:
                return fail("the field " + f.name + " has the type '" + std::string(1, f.type) + "', which the host does not read");
        }
        if (!fine) return fail("its header is damaged (the field " + f.name + " has the width " + std::to_string(f.length) + ")");
        if (f.type == 'M' && !h.hasMemo()) return fail("the field " + f.name + " is a memo, but the header names no memo file");
        offset += static_cast<std::size_t>(f.length);
        h.fields.push_back(std::move(f));
        pos += kDescriptorBytes;
    }
    if (h.fields.empty()) return fail("it has no fields");
    // The 1 is the deletion flag byte: fields of 10 and 8 bytes need a record size of 19. This
    // also rules out a record size of 0 for the division below.
    if (offset + 1 != h.recordSize)
        return fail("its header is damaged (records of " + std::to_string(h.recordSize) + " bytes, fields of " + std::to_string(offset) + ")");
    // Reckoned in 64 bits, since count times size can pass 32. A file longer than needed is
    // accepted: an append writes its record before the header counts it, so a kill in between
    // leaves extra bytes at the end.
    const std::uint64_t need = h.headerSize + std::uint64_t(h.recordCount) * h.recordSize;
    if (fileSize < need) {
        // Counts whole records only: with a header of 97 bytes, records of 19 and a file of 200,
        // 103 / 19 gives 5. The subtraction can't wrap, as fileSize was found to be at least
        // headerSize.
        const std::uint64_t held = (fileSize - h.headerSize) / h.recordSize;
        return fail("the file is truncated: its header announces " + std::to_string(h.recordCount) + " records, it holds " + std::to_string(held));
    }
    return h;
}

// Gives the fixed part alone, without the field descriptors. Bytes not set here are zero, whatever
// a header read earlier held there.
std::string headerPrefix(const DbfHeader& h) {
    std::string b(kHeaderBytes, '\0');
    b[0] = static_cast<char>(h.version);
    // The year has one byte, so years outside 1900 to 2155 are moved to the nearer end instead of
    // wrapping round.
    int year = h.lastUpdate.year - 1900;
    if (year < 0) year = 0;
    if (year > 255) year = 255;
    b[1] = static_cast<char>(year);
    b[2] = static_cast<char>(h.lastUpdate.month);
    b[3] = static_cast<char>(h.lastUpdate.day);
    put32(b, 4, h.recordCount);
    put16(b, 8, h.headerSize);
    put16(b, 10, h.recordSize);
    b[29] = static_cast<char>(h.driver);
    return b;
}

std::string headerBytes(const DbfHeader& h) {
    std::string b = headerPrefix(h);
    for (const auto& f : h.fields) {
        std::string d(kDescriptorBytes, '\0');
        // At most 10 bytes are copied, so the eleventh stays NUL and ends the name for
        // parseHeader.
        std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(f.name.size(), 10));
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        b += d;
    }
    b += kHeaderEnd;
    // Fills up to the size the header states, because the records start there; a table read from
    // disk may have a gap after the end mark.
    b.resize(h.headerSize, '\0');
    return b;
}

// Checks the fields and works out offsets, sizes and version from them; L, D and M get their fixed
// widths whatever the caller gave. The record count and the update date are left as DbfHeader sets
// them.
Result<DbfHeader> makeHeader(std::vector<DbfField> fields, bool dBase4, CodePage cp) {
    if (fields.empty()) return fail("a dBASE table needs at least one field");
    if (fields.size() > 255) return fail("a dBASE table holds at most 255 fields");
    DbfHeader h;
    bool memo = false;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto& f = fields[i];
        // The encoded form serves only the checks; headerBytes later copies f.name itself. That
        // works because only plain ASCII passes, where a character is one byte.
        auto name = encode(CodePage::Cp437, f.name);
        if (!name || name->empty() || name->size() > 10)
            return fail("the field name \"" + f.name + "\" does not fit a dBASE table (1 to 10 plain characters)");
        for (unsigned char c : *name)
            if (c <= ' ' || c >= 0x80) return fail("the field name \"" + f.name + "\" does not fit a dBASE table (1 to 10 plain characters)");
        for (std::size_t j = 0; j < i; ++j)
            if (strcasecmp(fields[j].name.c_str(), f.name.c_str()) == 0) return fail("the field name " + f.name + " occurs twice");
        bool fine = true;
        switch (f.type) {
            case 'C': fine = f.length >= 1 && f.length <= 254; f.decimals = 0; break;
            case 'N':
            // Decimals need room for the point and one digit before it: width 4 with 2 decimals
            // holds 9.99, width 3 with 2 is refused. The test for 0 decimals comes first so that
            // width 1 passes.
            case 'F': fine = f.length >= 1 && f.length <= 20 && f.decimals >= 0 && (f.decimals == 0 || f.decimals <= f.length - 2); break;
            case 'L': f.length = 1; f.decimals = 0; break;
            case 'D': f.length = 8; f.decimals = 0; break;
            case 'M': f.length = 10; f.decimals = 0; memo = true; break;
            default: return fail("a dBASE table has no field type '" + std::string(1, f.type) + "'");
        }
        if (!fine) return fail("the field " + f.name + " cannot have the " + widthText(f));
        f.offset = offset;
        offset += static_cast<std::size_t>(f.length);
    }
    // The record size is stored in 16 bits; this keeps the cast below from cutting it.
    if (offset + 1 > 0xFFFF) return fail("the records of this table would be too long");
    // The version must tell whether there are memos, since parseHeader refuses a memo field under
    // a header without them.
    h.version = memo ? (dBase4 ? 0x8B : 0x83) : (dBase4 ? 0x04 : 0x03);
    h.headerSize = static_cast<std::uint16_t>(kHeaderBytes + kDescriptorBytes * fields.size() + 1);
    h.recordSize = static_cast<std::uint16_t>(offset + 1);
    h.driver = driverFor(cp);
    // Moved last, because the header size above still needs fields.size().
    h.fields = std::move(fields);
    return h;
}

// Has no failure result: a number or date that can't be understood comes back as its text, so the
// user still sees what the file holds. A memo field gives its block number, not the memo's text.
// bytes must be the field's full width; the L case reads the first byte unchecked.
Value decodeField(const DbfField& f, CodePage cp, std::string_view bytes) {
    switch (f.type) {
        case 'C': {
            // Only the end is trimmed, as leading spaces belong to the text: " ab  " gives " ab".
            // Spaces at the end of a stored text can't be told from padding and are lost.
            std::string_view t = bytes;
            while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.remove_suffix(1);
            if (t.empty()) return Value::blank();
            return Value(decode(cp, t));
        }
        case 'N':
        case 'F': {
            auto t = trimmed(bytes);
            if (t.empty()) return Value::blank();
            // A number too wide for the host's digits stays text so that no digit is lost;
            // encodeField refuses to write such a field.
            if (f.exactText()) return Value(std::string(t));
            if (auto v = parseNumber(t)) return Value(*v);
            return Value(decode(cp, t));
        }
        case 'L': {
            switch (bytes[0]) {
                case 'T': case 't': case 'Y': case 'y': return Value(true);
                case 'F': case 'f': case 'N': case 'n': return Value(false);
                // A '?', which encodeField writes for blank, ends up here, as does a space.
                default: return Value::blank();
            }
        }
        case 'D': {
            auto t = trimmed(bytes);
            if (t.empty() || t == "00000000") return Value::blank();
            int y = 0, m = 0, d = 0;
            bool digits = t.size() == 8;
            for (char c : t) digits = digits && c >= '0' && c <= '9';
            if (digits) {
                y = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
                m = (t[4] - '0') * 10 + (t[5] - '0');
                d = (t[6] - '0') * 10 + (t[7] - '0');
                // Eight digits that are no real date, such as 20240230, fall through and are shown
                // as text.
                if (isValidDate(y, m, d)) return Value(Date{y, m, d});
            }
            return Value(decode(cp, t));
        }
        case 'M': {
            auto t = trimmed(bytes);
            LongInt block = 0;
            for (char c : t) {
                // Tested before the multiplication, so block never exceeds 2000000009 and fits a
                // signed 32-bit integer. "2500000000" stops at its last digit, with block at
                // 250000000, and reads blank.
                if (c < '0' || c > '9' || block > 200000000) return Value::blank();
                block = block * 10 + (c - '0');
            }
            // Block 0 means no memo; a field of spaces gets here too, since the loop then never
            // runs.
            if (block == 0) return Value::blank();
            return Value(block);
        }
    }
    return Value::blank();
}

// Gives exactly f.length bytes or fails; a value that doesn't fit is refused, never cut. Blank is
// handled before the types, so even a memo or a read-only number field can be blanked.
Result<std::string> encodeField(const DbfField& f, CodePage cp, const Value& v) {
    std::string out(static_cast<std::size_t>(f.length), ' ');
    if (v.isBlank()) {
        if (f.type == 'L') out[0] = '?';
        return out;
    }
    const auto wrongKind = [&](const char* want) {
        return fail("The field " + f.name + " takes " + want + ", not \"" + plainText(v) + "\"");
    };
    switch (f.type) {
        case 'C': {
            if (!v.isString()) return wrongKind("text");
            auto bytes = encode(cp, v.asString());
            if (!bytes) return fail("The field " + f.name + " cannot hold this text: " + bytes.reason());
            // Measured after encoding, because the width counts bytes in the table's code page,
            // not those of the host's string.
            if (bytes->size() > out.size())
                return fail("The text is too long for the field " + f.name + " (" + std::to_string(f.length) + " bytes in " + codePageName(cp) + ")");
            std::memcpy(out.data(), bytes->data(), bytes->size());
            return out;
        }
        case 'N':
        case 'F': {
            if (f.exactText()) return fail("The field " + f.name + " is read-only: its numbers are wider than the host's " + std::to_string(kMaxDigits) + " digits");
            double d = 0;
            switch (v.kind()) {
                case Value::Kind::Number: d = v.asNumber(); break;
                case Value::Kind::SmallInt: d = v.asSmallInt(); break;
                case Value::Kind::LongInt: d = v.asLongInt(); break;
                default: return wrongKind("a number");
            }
            // Without this, snprintf would print "inf" or "nan", which could fit the width and be
            // stored as a number.
            if (!std::isfinite(d)) return wrongKind("a number");
            // The largest double prints 309 digits before the point; anything longer than the
            // buffer is caught by the test of n.
            char buf[400];
            // Rounds to the field's decimals before the width is tested: with width 6 and 2
            // decimals, 123.456 becomes "123.46" and fits, while 1234.5 becomes "1234.50", 7
            // characters, and is refused.
            int n = std::snprintf(buf, sizeof buf, "%.*f", f.decimals, d);
            if (n < 0 || n >= static_cast<int>(sizeof buf) || n > f.length)
                return fail("The value " + plainText(v) + " does not fit the field " + f.name + " (" + widthText(f) + ")");
            // Numbers are set to the right, with the spaces of out in front.
            std::memcpy(out.data() + (f.length - n), buf, static_cast<std::size_t>(n));
            return out;
        }
        case 'L':
            if (!v.isLogical()) return wrongKind("a Logical");
            out[0] = v.asLogical() ? 'T' : 'F';
            return out;
        case 'D': {
            if (v.kind() != Value::Kind::Date) return wrongKind("a date");
            const Date d = v.asDate();
            if (!isValidDate(d)) return wrongKind("a date");
            char buf[3 * 11 + 1];  // room for any three ints; a valid date gives 8 digits
            // The zero padding matters, as decodeField takes year, month and day by position: 5
            // March 2024 is 20240305.
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
            std::memcpy(out.data(), buf, 8);
            return out;
        }
        case 'M':
            // Only a memo that isn't blank gets here. Its text belongs in the memo file, and the
            // record holds just the block number that memoPointer formats.
            return fail("The memo field " + f.name + " is written through its memo file");
    }
    return fail("The field " + f.name + " has an unknown type");
}

// The counterpart of the M case in decodeField: block 37 in a field of 10 becomes eight spaces and
// "37", and block 0 becomes all spaces, read back as blank.
std::string memoPointer(const DbfField& f, std::uint32_t block) {
    std::string out(static_cast<std::size_t>(f.length), ' ');
    if (block == 0) return out;
    std::string digits = std::to_string(block);
    // A 32-bit block number has at most 10 digits, the width of a memo field. For a narrower field
    // this keeps the copy's start from wrapping below zero.
    if (digits.size() > out.size()) return out;
    std::memcpy(out.data() + out.size() - digits.size(), digits.data(), digits.size());
    return out;
}

}  // namespace host::data::dbase
