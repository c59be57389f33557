// The host's form runtime for the benchmarks: a desktop that shows nothing
// and answers nothing, and a runtime on the bench workspace's aliases.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// A form with a table frame of 12 rows on a table of the workspace, its
// record's fields bound to the table's fields of these names, side by side.
inline std::string frameFormOf(const std::string& table, const std::vector<std::string>& names,
                               const std::string& code = "") {
    std::string fields;
    int x = 0;
    for (const auto& n : names) {
        const int w = x == 0 ? 3000 : 1000;
        fields += std::string(fields.empty() ? "" : ", ") + R"({"name": ")" + n + R"(", "kind": "field", "x": )" +
                  std::to_string(x) + R"(, "y": 0, "w": )" + std::to_string(w) + R"(, "h": 200, "field": ")" + n + "\"}";
        x += w;
    }
    return R"({"kind": "form", "title": "Bench", )" + (code.empty() ? "" : "\"code\": \"" + code + "\", ") +
           R"("dataModel": [{"table": ")" + table + R"("}],
      "page": {"w": 7000, "h": 3000, "objects": [
        {"name": "FSelect", "kind": "tableframe", "x": 0, "y": 0, "w": 6500, "h": 2400, "table": ")" +
           table + R"(", "objects": [
          {"name": "FSRecord", "kind": "record", "x": 0, "y": 0, "w": 6500, "h": 200, "objects": [)" +
           fields + "]}]}]}}";
}

// The same with the fields Name, Size, Date and Time (or Name alone).
inline std::string frameForm(const std::string& table, bool fourFields, const std::string& code = "") {
    if (fourFields) return frameFormOf(table, {"Name", "Size", "Date", "Time"}, code);
    return frameFormOf(table, {"Name"}, code);
}

}  // namespace zorbel_bench
