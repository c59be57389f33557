// The values of one field for many records, kept compactly by the field's
// type (a preview of 100,000 records holds them all): numbers, whole
// numbers, dates and times in plain arrays, texts in one buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/value.h"
#include "host/data/structure.h"

namespace host::report {

class Column {
public:
    explicit Column(data::FieldType type = {}) : type_(type) {}

    const data::FieldType& type() const { return type_; }
    long size() const { return static_cast<long>(blank_.size()); }
    void reserve(long n);
    void push(const Value& v);
    // The bytes the column holds.
    std::size_t bytes() const;

    bool isBlank(long i) const { return blank_[i] != 0; }
    // SmallInt, LongInt, date, time and Logical fields keep whole numbers:
    // whole(i) orders and matches as the values do (blank aside).
    bool keepsWhole() const { return std::string_view("SIDTL").find(type_.code) != std::string_view::npos; }
    std::int32_t whole(long i) const { return whole_[i]; }
    Value value(long i) const;
    // A text field's text, alpha or memo (for other kinds "").
    std::string_view text(long i) const;
    // Orders records i and j of this column as the host orders the field's
    // values (blank first, texts with letter case folded first).
    int compare(long i, long j) const;
    // Records i and j hold the same value.
    bool same(long i, long j) const;
    // The value as the key a lookup finds it by: equal values give equal keys.
    std::string keyText(long i) const;
    // The same values in another order: record k of the result is record
    // order[k] of this column.
    Column reordered(const std::vector<std::uint32_t>& order) const;

private:
    // How the values are kept: memos as texts, like alpha fields.
    char storage() const { return type_.code == 'M' ? 'A' : type_.code; }

    data::FieldType type_;
    std::vector<std::uint8_t> blank_;
    std::vector<double> numbers_;      // N
    std::vector<std::int32_t> whole_;  // S, I, D (y*10000+m*100+d), T (seconds), L
    std::vector<std::uint32_t> ends_;  // A: where each text ends in chars_
    std::string chars_;
};

}  // namespace host::report
