// A field's values for all of a report's records, kept by type in plain arrays
// so a large preview stays small, compared and reordered for the report's sort.
#include "host/report/report_columns.h"

#include <algorithm>

#include "host/core/text.h"

namespace host::report {

namespace {
// Gives -1, 0 or 1 using only <, so it serves every stored type and also reduces a compare()
// result to its sign.
template <class T>
int cmp(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// Texts with letter case folded, then exactly; ASCII texts without making
// folded copies (a sort compares often).
int compareTexts(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        unsigned char x = a[k], y = b[k];
        // The high bit in either byte means non-ASCII text, which can't be folded byte by byte, so
        // both whole texts are folded and compared, with the exact bytes deciding a tie.
        if ((x | y) & 0x80) {
            if (int c = foldCase(a).compare(foldCase(b))) return c < 0 ? -1 : 1;
            return cmp(a.compare(b), 0);
        }
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y ? -1 : 1;
    }
    // One text is a prefix of the other apart from case, and the shorter sorts first. At equal
    // length the exact bytes decide, so "ANN" comes before "Ann" and only identical texts give 0.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return cmp(a.compare(b), 0);
}
}  // namespace

// Counts capacity rather than size, so memory reserved but not yet filled is included.
std::size_t Column::bytes() const {
    return blank_.capacity() + numbers_.capacity() * sizeof(double) + whole_.capacity() * sizeof(std::int32_t) +
           ends_.capacity() * sizeof(std::uint32_t) + chars_.capacity();
}

// Sets aside room for n records in the blank flags and the one array this storage uses. Characters
// are left to grow, their total length being unknown here.
void Column::reserve(long n) {
    blank_.reserve(n);
    switch (storage()) {
        case 'N': numbers_.reserve(n); break;
        case 'A': ends_.reserve(n); break;
        default: whole_.reserve(n); break;
    }
}

// Appends one record. A blank or unconvertible value still gets a placeholder in its array, which
// keeps every array's index equal to the record's position.
void Column::push(const Value& v) {
    blank_.push_back(v.isBlank() ? 1 : 0);
    switch (storage()) {
        case 'N': {
            double d = 0;
            if (v.kind() == Value::Kind::Number) d = v.asNumber();
            else if (auto n = toLongInt(v)) d = *n;
            numbers_.push_back(d);
            break;
        }
        case 'A':
            if (v.isString()) chars_ += v.asString();
            // Each entry is the offset where the record's text ends: "ab", a blank and "c" give 2,
            // 2, 3.
            ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
            break;
        case 'D': {
            Date d = v.kind() == Value::Kind::Date ? v.asDate() : Date{};
            // Packed in year, month, day order so that plain integer comparison sorts by date: 9
            // March 2024 becomes 20240309.
            whole_.push_back(d.year * 10000 + d.month * 100 + d.day);
            break;
        }
        case 'T': {
            TimeOfDay t = v.kind() == Value::Kind::Time ? v.asTime() : TimeOfDay{};
            // Seconds since midnight: 13:05:09 becomes 47109, which value() splits again into 13,
            // 5 and 9.
            whole_.push_back(t.hours * 3600 + t.minutes * 60 + t.seconds);
            break;
        }
        case 'L': whole_.push_back(v.isLogical() && v.asLogical() ? 1 : 0); break;
        default: whole_.push_back(toLongInt(v).value_or(0)); break;
    }
}

// The view points into chars_, so it holds only until the column next changes.
std::string_view Column::text(long i) const {
    if (storage() != 'A') return {};
    std::uint32_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_).substr(from, ends_[i] - from);
}

Value Column::value(long i) const {
    // The flag is tested first because the array holds a mere placeholder for a blank.
    if (blank_[i]) return Value();
    switch (storage()) {
        case 'N': return Value(numbers_[i]);
        case 'A': return Value(std::string(text(i)));
        case 'S': return Value(static_cast<SmallInt>(whole_[i]));
        case 'D': return Value(Date{whole_[i] / 10000, whole_[i] / 100 % 100, whole_[i] % 100});
        case 'T': return Value(TimeOfDay{whole_[i] / 3600, whole_[i] / 60 % 60, whole_[i] % 60});
        case 'L': return Value(whole_[i] != 0);
        default: return Value(static_cast<LongInt>(whole_[i]));
    }
}

int Column::compare(long i, long j) const {
    // Blanks sort before all other values and tie with each other.
    if (blank_[i] || blank_[j]) return cmp<int>(!blank_[i], !blank_[j]);
    switch (storage()) {
        case 'N': return cmp(numbers_[i], numbers_[j]);
        case 'A': return compareTexts(text(i), text(j));
        default: return cmp(whole_[i], whole_[j]);
    }
}

// Texts must match exactly, case included, which agrees with compare() giving 0.
bool Column::same(long i, long j) const {
    if (blank_[i] || blank_[j]) return blank_[i] == blank_[j];
    switch (storage()) {
        case 'N': return numbers_[i] == numbers_[j];
        case 'A': return text(i) == text(j);
        default: return whole_[i] == whole_[j];
    }
}

std::string Column::keyText(long i) const { return plainText(value(i)); }

// order[k] is the old position of the record that moves to k: {2, 0, 1} turns a, b, c into c, a,
// b. Every entry must be a valid position, as none is checked.
Column Column::reordered(const std::vector<std::uint32_t>& order) const {
    Column c(type_);
    const std::size_t n = order.size();
    c.blank_.resize(n);
    for (std::size_t k = 0; k < n; ++k) c.blank_[k] = blank_[order[k]];
    switch (storage()) {
        case 'N':
            c.numbers_.resize(n);
            for (std::size_t k = 0; k < n; ++k) c.numbers_[k] = numbers_[order[k]];
            break;
        case 'A':
            c.ends_.reserve(n);
            c.chars_.reserve(chars_.size());
            // Texts vary in length, so they are appended in the new order and their end offsets
            // built afresh.
            for (std::uint32_t from : order) {
                c.chars_ += text(from);
                c.ends_.push_back(static_cast<std::uint32_t>(c.chars_.size()));
            }
            break;
        default:
            c.whole_.resize(n);
            for (std::size_t k = 0; k < n; ++k) c.whole_[k] = whole_[order[k]];
            break;
    }
    return c;
}

}  // namespace host::report
