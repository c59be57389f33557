// What a user's script may ask of the host that plays it: boxes, forms and
// documents, other scripts, table operations, and the host's names, formats,
// clock and tracer. The ui layer implements it (its runtime); the script
// layer knows nothing else of the ui, so the dependency runs one way.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/core/clock.h"
#include "host/core/formats.h"
#include "host/core/result.h"
#include "host/core/tracer.h"
#include "host/core/value.h"
#include "host/data/aliases.h"
#include "host/data/host_names.h"
#include "host/query/query_limits.h"

namespace host::script {

enum class OpenMode { Run, Design };

// A form a script opened. Letting go of the handle leaves the form open.
class ScriptForm {
public:
    virtual ~ScriptForm() = default;
    // Runs the desktop until the form returns (its value) or closes (blank).
    virtual Value wait() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // ---- the user
    virtual void msgInfo(const std::string& title, const std::string& text) = 0;
    virtual std::string msgQuestion(const std::string& title, const std::string& text) = 0;
    // A line the script printed (Lua's print).
    virtual void printLine(const std::string& line) = 0;
    // Something the host did for the script failed where the script can't
    // be told (a cursor collected with a record it could not write): one
    // line on standard error and in the desktop's notice.
    virtual void reportFailure(const std::string& line) = 0;
    // The script `name` has run this long: true when the user stops it.
    virtual bool scriptBusy(const std::string& name, double seconds) = 0;
    // The busy script waits for the user, or has ended.
    virtual void scriptIdle() = 0;

    // ---- forms, documents and scripts; each reports its own failure to the
    // user, as the host's operation does, and gives it to the script too
    virtual Result<std::unique_ptr<ScriptForm>> openForm(const std::string& name, OpenMode mode) = 0;
    virtual Result<> openReport(const std::string& name, OpenMode mode) = 0;
    virtual Result<> openTableView(const std::string& name) = 0;
    // A saved query run within the script's remaining time and memory.
    virtual Result<> executeQueryFile(const std::string& name, const query::QueryLimits& limits) = 0;
    virtual Result<Value> playScript(const std::string& name) = 0;
    // Every record deleted, the structure kept; a dBASE file's deleted records removed.
    virtual Result<> emptyTable(const std::string& name) = 0;
    virtual Result<> packTable(const std::string& name) = 0;

    // ---- the host's state
    virtual data::Aliases& aliases() = 0;
    virtual const data::HostNames& names() const = 0;
    virtual std::optional<std::filesystem::path> resolve(const std::string& name,
                                                         const std::string& defaultExt = "") const = 0;
    virtual Formats& formats() = 0;
    virtual Clock& clock() = 0;
    virtual Tracer& tracer() = 0;
    virtual bool ignoresCase() const = 0;
    // A setting given to the host when it started ("script-memory"); none when not given.
    virtual std::optional<std::string> setting(const std::string& key) const = 0;
    // How many users' scripts play now (one plays another).
    virtual int& scriptDepth() = 0;
};

}  // namespace host::script
