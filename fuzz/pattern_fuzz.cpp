// The pattern language and the listing's file masks on any texts: the
// bytes before the first NUL are the value, the rest the pattern (or mask).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/data/pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [value, pattern] = fuzzing::split(data, size);
    const std::string v(value), p(pattern);
    (void)host::data::matchesPattern(v, p, false);
    (void)host::data::matchesPattern(v, p, true);
    (void)host::data::patternPrefix(p);
    (void)host::data::matchesMask(v, p);
    return 0;
}
