// The host's form runtime for the benchmarks: a desktop that shows nothing
// and answers nothing, and a runtime on the bench workspace's aliases.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "bench/fixture.h"
#include "host/ui/runtime.h"
#include "tests/support/quiet_desktop.h"

namespace zorbel_bench {

struct FormRuntime {
    QuietDesktop desktop;
    std::unique_ptr<host::ui::Runtime> rt;

    FormRuntime() {
        rt = std::make_unique<host::ui::Runtime>(Workspace::get().aliases());
        rt->setDesktop(&desktop);
    }
    ~FormRuntime() { rt->closeAllWindows(); }

    // Writes a form file into the workspace; its host name is ":bench:NAME".
    static void writeForm(const std::string& name, const std::string& json) {
        std::ofstream(Workspace::get().root() / (name + ".fsl")) << json;
    }
};

// A form with a table frame of 12 rows on a table of the workspace, bound
// fields Name, Size, Date and Time (or Name alone).
inline std::string frameForm(const std::string& table, bool fourFields, const std::string& code = "") {
    std::string fields = R"({"name": "Name", "kind": "field", "x": 0, "y": 0, "w": 3000, "h": 200, "field": "Name"})";
    if (fourFields)
        fields += R"(, {"name": "Size", "kind": "field", "x": 3000, "y": 0, "w": 1000, "h": 200, "field": "Size"},
          {"name": "Date", "kind": "field", "x": 4000, "y": 0, "w": 1000, "h": 200, "field": "Date"},
          {"name": "Time", "kind": "field", "x": 5000, "y": 0, "w": 1000, "h": 200, "field": "Time"})";
    return R"({"kind": "form", "title": "Bench", )" + (code.empty() ? "" : "\"code\": \"" + code + "\", ") +
           R"("dataModel": [{"table": ")" + table + R"("}],
      "page": {"w": 7000, "h": 3000, "objects": [
        {"name": "FSelect", "kind": "tableframe", "x": 0, "y": 0, "w": 6500, "h": 2400, "table": ")" +
           table + R"(", "objects": [
          {"name": "FSRecord", "kind": "record", "x": 0, "y": 0, "w": 6500, "h": 200, "objects": [)" +
           fields + "]}]}]}}";
}

}  // namespace zorbel_bench
