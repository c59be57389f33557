// Reading a value back from the text a user typed into a field, with the
// host's rules and the display formats of this moment. The text is what the
// field showed and the user changed; a field type code says what it must
// become ('A' alpha, 'M' memo, 'N' number, 'S' SmallInt, 'I' LongInt, 'D' date, 'T'
// time, 'L' logical). Empty text (blanks only) is blank for every type.
//
//   Numbers:  an optional sign, digits with one decimal point (the decimal
//             comma instead when the formats say so), an optional exponent
//             ("1e3", "2.5E-2"). SmallInt and LongInt take whole numbers in
//             their range only: a fraction or a value out of range is
//             refused, never rounded or wrapped.
//   Dates:    the parts in the order the default date format shows them,
//             separated by any of . / - or blanks ("1.7.1843", "01.07.1843"
//             under day.month.year); month names where the format shows
//             them; always the ISO form "1843-07-01". A year typed with one
//             or two digits lies in the hundred years from 50 years before
//             `thisYear` (in 2026: "42" is 2042, "76" 1976, "75" 2075),
//             whatever the format; three or more digits are the year as typed
//             ("987"). The date must exist (31.2.2026 is refused).
//   Times:    hours, minutes and optional seconds separated by ':' or '.',
//             with the format's morning and afternoon texts when it has them.
//   Logicals: the default Logical format's two texts, and True/False,
//             Ja/Nein, Yes/No, T/F, Y/N, J/N, 1/0, letter case ignored.
//
// A text that does not convert gives a failure whose reason names the field
// and what it expects: Amount: "12..5" is not a number.
#pragma once

#include <string>

#include "host/core/formats.h"
#include "host/core/result.h"
#include "host/core/value.h"

namespace host {

// `thisYear` is today's year on the host's clock.
Result<Value> valueFromText(const std::string& text, char typeCode, const Formats& formats,
                            const std::string& fieldName, int thisYear);

// What a field of a type expects, as the messages say it ("a number",
// "a date such as 24.12.2026").
std::string expectedText(char typeCode, const Formats& formats);

}  // namespace host
