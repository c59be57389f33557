// Host names on any text: resolved with and without a default extension
// over a small workspace, split into their parts, tested as files.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/data/filesystem.h"
#include "host/data/host_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const host::data::Aliases aliases = [] {
        host::data::Aliases a;
        a.setBase(fuzzing::workspace());
        a.addAlias("form", "Standard", "form");
        a.addAlias("db", "Standard", "DB\\");
        a.addAlias("deep", "Standard", "sub/deep");
        a.addAlias("abs", "Standard", fuzzing::workspace().string());
        a.addAlias("work", "Standard", ".");
        return a;
    }();
    static const host::data::HostNames names(aliases);
    const std::string name(reinterpret_cast<const char*>(data), size);
    (void)names.resolve(name);
    (void)names.resolve(name, ".fsl");
    (void)host::data::splitFullFileName(name);
    (void)host::data::extensionStart(name);
    (void)host::data::isFile(names, name);
    return 0;
}
