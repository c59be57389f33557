// A query file on any bytes, run the way the desktop runs a .qbe document:
// the whole input is the file (NULs and all), read from the workspace, run
// against a fresh copy of the sample table once with the case setting off
// and once with it on, its answer written to :work:answer and shown in the
// Answer table view. No variable is bound, as in a file.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/ui/documents/query_document.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"

namespace {

host::ui::Runtime& runtime() {
    static QuietDesktop desktop{"ja", "nein"};
    static host::ui::Runtime* rt = [] {
        host::data::Aliases a;
        a.setBase(fuzzing::workspace());
        a.addAlias("form", "Standard", "form");
        a.addAlias("db", "Standard", "db");
        a.addAlias("work", "Standard", ".");
        auto* r = new host::ui::Runtime(std::move(a));
        r->setDesktop(&desktop);
        return r;
    }();
    return *rt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::ui::Runtime& rt = runtime();
    fuzzing::writeFile(fuzzing::workspace() / "form" / "q.qbe",
                       std::string_view(reinterpret_cast<const char*>(data), size));
    for (bool ignoreCase : {false, true}) {
        fuzzing::resetPeople();
        rt.IgnoreCaseInStringCompares(ignoreCase);
        auto done = host::ui::executeQueryFile(rt, ":form:q");
        if (!done && done.reason().empty()) std::abort();  // a failure always says why
        rt.closeAllWindows();
        rt.collectClosed();
    }
    return 0;
}
