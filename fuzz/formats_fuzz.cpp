// Display formats on any specification: parsed, and when it parses, applied
// to dates, times and Logicals and added under a name.
#include <cstdint>
#include <string>

#include "host/core/formats.h"
#include "host/core/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string spec(reinterpret_cast<const char*>(data), size);
    auto parsed = host::Formats::parse(spec);
    if (!parsed) return 0;
    // The first and last dates, midnight and the last second, a time with one-digit minutes and
    // seconds, both Logicals and a blank value.
    const host::Value values[] = {
        host::Value(host::Date{2024, 3, 7}),   host::Value(host::Date{1, 1, 1}),
        host::Value(host::Date{9999, 12, 31}), host::Value(host::TimeOfDay{0, 0, 0}),
        host::Value(host::TimeOfDay{12, 5, 7}), host::Value(host::TimeOfDay{23, 59, 59}),
        host::Value(true),                     host::Value(false),
        host::Value(),
    };
    for (const auto& v : values) (void)host::Formats::apply(*parsed, v);
    // Made anew for each input, so no format or default set by one input can reach the next.
    host::Formats formats;
    if (formats.FormatAdd("fuzz", spec)) {
        (void)formats.FormatSetDateDefault("fuzz");
        (void)formats.FormatSetTimeDefault("fuzz");
        (void)formats.FormatSetLogicalDefault("fuzz");
        for (const auto& v : values) (void)formats.StrVal(v);
    }
    return 0;
}
