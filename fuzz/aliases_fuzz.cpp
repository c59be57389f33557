// The aliases file on any bytes: loaded; when it loads, saved and loaded
// again, which must give the same aliases; each alias resolves a name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/data/aliases.h"
#include "host/data/host_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::workspace() / "aliases";
    fuzzing::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    auto aliases = host::data::Aliases::load(file);
    if (!aliases) return 0;
    aliases->setBase(fuzzing::workspace());
    host::data::HostNames names(*aliases);
    int n = 0;
    for (const auto& [name, path] : aliases->all()) {
        if (++n > 20) break;
        (void)names.resolve(":" + name + ":x", ".db");
    }
    const auto again = fuzzing::workspace() / "aliases.again";
    if (!aliases->save(again)) return 0;
    auto back = host::data::Aliases::load(again);
    if (!back || back->all() != aliases->all()) std::abort();  // saved aliases read back as they were
    return 0;
}
