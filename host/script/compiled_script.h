// Scripts compiled into the program. A script file that is a JSON object,
// {"kind": "script", "name": NAME, "code": UNIT}, plays the compiled unit
// UNIT instead of Lua: the script is its one object, and playing it runs the
// unit's run handler once. The program registers its units by name.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/result.h"
#include "host/core/value.h"

namespace host::script {

class CompiledScript {
public:
    virtual ~CompiledScript() = default;
    // The script's run handler: the value the script gives, blank for none.
    virtual Value run() = 0;
};

using CompiledScriptFactory = std::function<std::unique_ptr<CompiledScript>()>;

class CompiledScripts {
public:
    void add(const std::string& unit, CompiledScriptFactory f) { units_[unit] = std::move(f); }
    const CompiledScriptFactory* find(const std::string& unit) const;

private:
    std::map<std::string, CompiledScriptFactory> units_;
};

// Plays the compiled script whose file `file` holds `text`: the value its run
// handler gives, or why it can't be played ("F: it is a form, not a script",
// "the file F names no compiled code", "the code unit U is not known").
Result<Value> playCompiled(const CompiledScripts& units, const std::filesystem::path& file, std::string_view text);

}  // namespace host::script
