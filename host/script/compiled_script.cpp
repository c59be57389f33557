// Plays a script file that names a compiled unit: reads its JSON through the
// host's one entry point, checks that it is a script, and runs the unit's
// run handler once, outside any form.
#include "host/script/compiled_script.h"

#include "host/core/json_fields.h"
#include "host/core/json_text.h"

namespace host::script {

const CompiledScriptFactory* CompiledScripts::find(const std::string& unit) const {
    auto it = units_.find(unit);
    return it == units_.end() ? nullptr : &it->second;
}

namespace {

// The unit a script file names ("" for none), or why the file is not a script.
Result<std::string> unitOf(std::string_view text) {
    auto parsed = parseJson(text);
    HOST_TRY(parsed);
    const nlohmann::json& j = *parsed;
    if (!j.is_object()) return fail("the file is not valid JSON");
    try {
        const std::string kind = jsonfields::strOf(j, "kind", "form");
        if (kind != "form" && kind != "script") return fail("unknown kind \"" + kind + "\"");
        if (kind != "script") return fail("it is a form, not a script");
        jsonfields::strOf(j, "name");
        return jsonfields::strOf(j, "code");
    } catch (const jsonfields::FieldError& e) {
        return fail(e.why);
    }
}

}  // namespace

Result<Value> playCompiled(const CompiledScripts& units, const std::filesystem::path& file, std::string_view text) {
    auto unit = unitOf(text);
    if (!unit) return fail(file.string() + ": " + unit.reason());
    if (unit->empty()) return fail("the file " + file.string() + " names no compiled code");
    const CompiledScriptFactory* factory = units.find(*unit);
    if (!factory) return fail("the code unit " + *unit + " is not known");
    std::unique_ptr<CompiledScript> script = (*factory)();
    return script->run();
}

}  // namespace host::script
