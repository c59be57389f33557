// The runtime as users' scripts see it: the script layer's ScriptHost
// implemented by the runtime's own operations, each reported as the host
// reports it when a form's code calls it.
#pragma once

#include "host/script/script_host.h"

namespace host::ui {

// Lets the script layer reach the runtime through the ScriptHost interface. The adapter keeps no
// state beyond a reference, so settings, aliases and script depth are the runtime's own, and a
// change made through one adapter shows in every other on that runtime.
class Runtime;

class RuntimeScriptHost : public script::ScriptHost {
public:
    explicit RuntimeScriptHost(Runtime& rt) : rt_(rt) {}

    void msgInfo(const std::string& title, const std::string& text) override;
    std::string msgQuestion(const std::string& title, const std::string& text) override;
    void printLine(const std::string& line) override;
    void reportFailure(const std::string& line) override;
    bool scriptBusy(const std::string& name, double seconds) override;
    void scriptIdle() override;

    // The caller owns the returned form; a failure carries no form.
    Result<std::unique_ptr<script::ScriptForm>> openForm(const std::string& name, script::OpenMode mode) override;
    Result<> openReport(const std::string& name, script::OpenMode mode) override;
    Result<> openTableView(const std::string& name) override;
    Result<> executeQueryFile(const std::string& name, const query::QueryLimits& limits) override;
    Result<Value> playScript(const std::string& name) override;
    Result<> emptyTable(const std::string& name) override;
    Result<> packTable(const std::string& name) override;

    data::Aliases& aliases() override;
    const data::HostNames& names() const override;
    std::optional<std::filesystem::path> resolve(const std::string& name,
                                                 const std::string& defaultExt) const override;
    Formats& formats() override;
    Clock& clock() override;
    Tracer& tracer() override;
    bool ignoresCase() const override;
    // No value means the key was not given at start, which differs from a key given with empty
    // text.
    std::optional<std::string> setting(const std::string& key) const override;
    // A writable reference: the caller changes the runtime's count directly.
    int& scriptDepth() override;

private:
    // Borrowed, not owned: the Runtime must outlive this object.
    Runtime& rt_;
};

}  // namespace host::ui
