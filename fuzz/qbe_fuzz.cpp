// The query-by-example parser on any text; a query that parses runs against
// a fresh copy of the sample table (as :db:people or any table it names).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/data/host_names.h"
#include "host/query/query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const host::data::Aliases aliases = [] {
        host::data::Aliases a;
        a.setBase(fuzzing::workspace());
        a.addAlias("db", "Standard", "db");
        a.addAlias("work", "Standard", "db");
        return a;
    }();
    static const host::data::HostNames names(aliases);
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto query = host::query::Query::parse(text);
    if (!query) return 0;
    query->bind("name", host::Value("Ada"));
    query->bind("age", host::Value(host::SmallInt(7)));
    fuzzing::resetPeople();
    query->executeQBE(names).discard();
    return 0;
}
