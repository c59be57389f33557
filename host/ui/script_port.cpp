// The runtime behind users' scripts: each of the script layer's requests
// answered by the runtime's operation of the same name, a form by its handle.
#include "host/ui/script_port.h"

#include "host/ui/runtime.h"
#include "host/ui/table_ops.h"

namespace host::ui {

namespace {

// Script requests pass on to the Runtime held by reference, with open modes and form handles
// converted on the way. A form that opens stays behind a FormHandle wrapped in a HandleForm, which
// the caller owns and then waits on or closes. Emptying and packing a table go through onTable,
// which attaches the table for that one operation and returns the first failure.
FormMode formMode(script::OpenMode m) { return m == script::OpenMode::Design ? FormMode::Design : FormMode::Run; }

// Owns its FormHandle alone, so the handle is destroyed with this object. The handle keeps a
// pointer to the Runtime, which must therefore outlive it.
class HandleForm : public script::ScriptForm {
public:
    explicit HandleForm(std::unique_ptr<FormHandle> h) : handle_(std::move(h)) {}
    Value wait() override { return handle_->Wait(); }
    void close() override { handle_->Close(); }
    // The null test must come first, since a handle may hold no form.
    bool isOpen() const override { return handle_->form() && handle_->form()->isOpen(); }

private:
    std::unique_ptr<FormHandle> handle_;
};

// Taking the operation as a member pointer lets emptyTable and packTable share the attach step.
// The handle is local, so no attachment carries over to the next request.
Result<> onTable(Runtime& rt, const std::string& name, Result<> (TableHandle::*op)()) {
    TableHandle t(rt);
    // A failed attach returns here with its own reason; going on would replace it with "no table
    // is attached".
    HOST_TRY(t.Attach(name));
    return (t.*op)();
}

}  // namespace

void RuntimeScriptHost::msgInfo(const std::string& title, const std::string& text) { rt_.MsgInfo(title, text); }
std::string RuntimeScriptHost::msgQuestion(const std::string& title, const std::string& text) {
    return rt_.MsgQuestion(title, text);
}
void RuntimeScriptHost::printLine(const std::string& line) { rt_.desktop().printLine(line); }
void RuntimeScriptHost::reportFailure(const std::string& line) { rt_.reportFailure(line); }
bool RuntimeScriptHost::scriptBusy(const std::string& name, double seconds) {
    return rt_.desktop().scriptBusy(name, seconds);
}
void RuntimeScriptHost::scriptIdle() { rt_.desktop().scriptIdle(); }

Result<std::unique_ptr<script::ScriptForm>> RuntimeScriptHost::openForm(const std::string& name, script::OpenMode mode) {
    auto handle = std::make_unique<FormHandle>(rt_);
    // Run goes to Open and any other mode to Load, while formMode turns any mode but Design into
    // Run, so a new mode needs a decision in both places. On failure no ScriptForm is made.
    HOST_TRY(mode == script::OpenMode::Run ? handle->Open(name) : handle->Load(name));
    return std::unique_ptr<script::ScriptForm>(std::make_unique<HandleForm>(std::move(handle)));
}
Result<> RuntimeScriptHost::openReport(const std::string& name, script::OpenMode mode) {
    return rt_.openReport(name, formMode(mode));
}
Result<> RuntimeScriptHost::openTableView(const std::string& name) { return rt_.openTableView(name); }
Result<> RuntimeScriptHost::executeQueryFile(const std::string& name, const query::QueryLimits& limits) {
    // A null pointer would let the query run to its end; passing the address keeps a script's
    // query bounded by its limits.
    return rt_.ExecuteQBEFile(name, &limits);
}
Result<Value> RuntimeScriptHost::playScript(const std::string& name) { return rt_.playScript(name); }
Result<> RuntimeScriptHost::emptyTable(const std::string& name) { return onTable(rt_, name, &TableHandle::Empty); }
Result<> RuntimeScriptHost::packTable(const std::string& name) { return onTable(rt_, name, &TableHandle::Pack); }

data::Aliases& RuntimeScriptHost::aliases() { return rt_.aliases(); }
const data::HostNames& RuntimeScriptHost::names() const { return rt_.names(); }
std::optional<std::filesystem::path> RuntimeScriptHost::resolve(const std::string& name,
                                                                const std::string& defaultExt) const {
    return rt_.resolve(name, defaultExt);
}
Formats& RuntimeScriptHost::formats() { return rt_.formats(); }
Clock& RuntimeScriptHost::clock() { return rt_.clock(); }
Tracer& RuntimeScriptHost::tracer() { return rt_.tracer(); }
bool RuntimeScriptHost::ignoresCase() const { return rt_.IsIgnoreCaseInStringCompares(); }
std::optional<std::string> RuntimeScriptHost::setting(const std::string& key) const {
    auto it = rt_.settings.find(key);
    // Looking up with find tells a missing key from one set to empty text, and adds no entry to
    // the settings as operator[] would.
    if (it == rt_.settings.end()) return std::nullopt;
    return it->second;
}
// Hands out the runtime's own counter, not a copy, so scripts that play one another count on the
// same depth.
int& RuntimeScriptHost::scriptDepth() { return rt_.scriptDepth; }

}  // namespace host::ui
