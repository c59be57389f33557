// Display formats: named specifications for dates, times and Logicals, and
// the host's default format of each kind, which StrVal uses.
//
// A specification is a comma-separated list of items. The first letter of
// the first item names the kind ('d' date, 't' time, 'l' logical).
//   Date:    d then codes d<n> (day), m<n> (month), y<n> (year), o(...)
//   Time:    t then codes h<n> (hours), m<n> (minutes), s<n> (seconds),
//            o(...); items na(TEXT) and np(TEXT) give the texts after
//            morning and afternoon hours; when both are empty the hours count 0..23
//   Logical: lt("TEXT") the text for True, lf("TEXT") for False
// In o(...) %d %m %y (%h %m %s for times) stand for the parts, every other
// character for itself.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/core/value.h"

namespace host {

struct FormatSpec;  // parsed specification

class Formats {
public:
    Formats();  // the host's initial defaults: time 24-hour HH:MM:SS, ...
    ~Formats();
    Formats(Formats&&) noexcept;
    Formats& operator=(Formats&&) noexcept;

    bool FormatExist(const std::string& name) const;      // names: case ignored
    bool FormatAdd(const std::string& name, const std::string& spec);  // false for a malformed spec
    bool FormatSetDateDefault(const std::string& name);   // false for an unknown or non-date format
    bool FormatSetTimeDefault(const std::string& name);
    bool FormatSetLogicalDefault(const std::string& name);

    std::string dateDefault() const;
    std::string timeDefault() const;
    std::string logicalDefault() const;

    // StrVal: a value as text, dates, times and Logicals in the default
    // formats of this moment, numbers in decimal, strings unchanged.
    std::string StrVal(const Value& v) const;

    // Formats a value with one named format; nullopt for an unknown name or kind.
    std::optional<std::string> format(const std::string& name, const Value& v) const;

    // Parses a specification; nullopt with the reason when malformed.
    static std::optional<FormatSpec> parse(const std::string& spec, std::string* reason);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
