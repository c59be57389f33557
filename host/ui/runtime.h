// The host runtime: aliases and host names, formats, the clock, the tracer,
// the case setting, compiled code units, the open windows, and the host
// operations that programs call (message boxes, forms, documents, scripts).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/clock.h"
#include "host/core/formats.h"
#include "host/core/result.h"
#include "host/core/tracer.h"
#include "host/core/value.h"
#include "host/data/aliases.h"
#include "host/data/filesystem.h"
#include "host/data/host_names.h"
#include "host/query/query_limits.h"
#include "host/script/compiled_script.h"
#include "host/ui/code_unit.h"
#include "host/ui/desktop.h"
#include "host/ui/form.h"

namespace host::ui {

class Runtime {
public:
    explicit Runtime(data::Aliases aliases);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    data::Aliases& aliases() { return aliases_; }
    const data::HostNames& names() const { return names_; }
    Formats& formats() { return formats_; }
    Clock& clock() { return clock_; }
    Tracer& tracer() { return tracer_; }
    data::FilesInUse& filesInUse() { return inUse_; }
    CodeRegistry& code() { return code_; }
    // The scripts compiled into the program, which script files name.
    script::CompiledScripts& compiledScripts() { return compiled_; }

    void setDesktop(Desktop* d);
    Desktop& desktop() { return *desktop_; }
    bool hasDesktop() const { return desktop_ != nullptr; }

    // Settings given to the host when it starts (such as "trace-level").
    std::map<std::string, std::string> settings;

    // The host-wide case setting for string comparisons; off at first.
    void IgnoreCaseInStringCompares(bool on) { ignoreCase_ = on; }
    bool IsIgnoreCaseInStringCompares() const { return ignoreCase_; }
    bool textEq(const std::string& a, const std::string& b) const;

    // Resolves a host name to a file, adding `defaultExt` when the name gives none.
    std::optional<std::filesystem::path> resolve(const std::string& name, const std::string& defaultExt = "") const;

    // ---- message boxes (modal)
    void MsgInfo(const std::string& title, const std::string& text);
    std::string MsgQuestion(const std::string& title, const std::string& text);
    // A question with a third answer, "abbrechen", that keeps things as they are.
    std::string MsgQuestion3(const std::string& title, const std::string& text);

    // ---- windows
    // Open forms and documents, oldest first; the last one is in front.
    const std::vector<std::shared_ptr<Form>>& windows() const { return windows_; }
    // The form that takes input: the top-most one waited for by another
    // form's handler, otherwise the one in front.
    Form* activeForm() const;
    bool isModal(const Form& f) const;
    void activate(Form& f);  // brings it to the front (not past a modal one)

    // Opens a form by host name (".fsl" added when the name has no
    // extension): run mode runs its handlers; design mode shows it read-only
    // with no handler. Null with the reason when it can't be opened.
    Result<std::shared_ptr<Form>> openForm(const std::string& name, FormMode mode);
    // Runs the desktop until the form returns (its value) or closes (no value).
    Value waitFor(Form& f);
    // Closes a form's window (posting its rows). Closing a closed form does nothing.
    void closeForm(Form& f);
    // A design with unsaved changes asks "Save changes to NAME?" before it
    // closes: false when the user keeps it open (or its save failed).
    bool requestCloseDesign(Form& f);
    // Opens a form's text in run mode, as a design is tried (F8).
    Result<> tryForm(const std::string& text, const std::string& hostName);
    // Opens the preview of a report's text, as a report's design is tried (F8).
    Result<> tryReport(const std::string& text, const std::string& hostName, const std::filesystem::path& file);
    // Closes every window, newest first, as the host's own close does (a
    // changed design closes without saving).
    void closeAllWindows();
    // The window opened last of those still open; null when none is.
    Form* newestWindow() const;
    // Frees closed forms that no handle holds (the desktop calls it between inputs).
    void collectClosed();

    // ---- documents
    // Each reports its own failure (reportFailure) and its outcome to the
    // desktop; the result is the Logical a program tests.
    Result<> openTableView(const std::string& name);
    // Opens a table view with this title, reporting nothing (a document's own view).
    Result<> showTableView(const std::string& name, const std::string& title);
    Result<> openReport(const std::string& name, FormMode mode);
    // `limits` bound the run (a script's remaining time and memory); none: it runs to its end.
    Result<> ExecuteQBEFile(const std::string& name, const query::QueryLimits* limits = nullptr);
    // Plays a script (".ssl" added when the name has no extension) to its
    // end: blank for every run that completed, whatever the script gave, and
    // undefined when it could not be played (missing, malformed, failed at
    // run time, stopped, out of memory), so the logical negation of Play's
    // result is True exactly when the script ran. A failure is reported
    // (standard error and the desktop's notice) with its reason.
    Value Play(const std::string& name);
    // Plays a script as Play does and gives the value it returned (blank
    // when none), or the failure; scripts play one another this way.
    Result<Value> playScript(const std::string& name);
    // Plays a script file by its path, reporting nothing (the host's own
    // start): the value its run handler gives, or why it could not be
    // played. A file that is a JSON object names a compiled code unit; any
    // other is Lua source (host/script).
    Result<Value> playFile(const std::filesystem::path& file, const std::string& hostName);

    // FileSystem Delete: exactly the one named file, not while a form or
    // table view uses it.
    Result<> deleteFile(const std::string& name);

    // FileSystem EnumFileList (data::enumFileList). A listing that fails to
    // write its table is reported (reportFailure) once: the same failure is
    // not reported again until a listing works. A folder that does not exist
    // or an undefined alias lists nothing, silently.
    Result<> EnumFileList(const std::string& mask, const std::string& tableName);

    // A failed document operation: one line naming the file, on standard
    // error (and the desktop's notice).
    void reportFailure(const std::string& line);
    void setFailureSink(std::function<void(const std::string&)> f) { failureSink_ = std::move(f); }

    // A folder or file the user has been told cannot be written: later writes
    // that fail there for that cause come as notices, without a box each.
    void noteUnwritable(const std::filesystem::path& p) { unwritable_.push_back(p); }
    bool isKnownUnwritable(const std::filesystem::path& file) const;

    // A form's handler runs while one of these lives: a form waited for
    // from inside one is modal, and closed forms are kept (the handler may
    // still hold them).
    class HandlerScope {
    public:
        explicit HandlerScope(Runtime& rt) : rt_(rt) { ++rt_.handlerDepth_; }
        ~HandlerScope() { --rt_.handlerDepth_; }
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        Runtime& rt_;
    };
    bool inHandler() const { return handlerDepth_ > 0; }
    // A desktop delivered one input (or ran one command): the forms closed
    // meanwhile are freed, unless a handler still runs.
    void inputDone() {
        if (!inHandler()) collectClosed();
    }

    // Depth of users' scripts playing now (one plays another).
    int scriptDepth = 0;

private:
    Result<std::shared_ptr<Form>> makeForm(const std::string& name, FormMode mode);
    Result<> startForm(const std::shared_ptr<Form>& f);
    Result<Value> playScriptFile(const std::filesystem::path& file, const std::string& hostName);

    data::Aliases aliases_;
    data::HostNames names_;
    Formats formats_;
    Clock clock_;
    Tracer tracer_;
    data::FilesInUse inUse_;
    CodeRegistry code_;
    script::CompiledScripts compiled_;
    Desktop* desktop_ = nullptr;
    bool ignoreCase_ = false;
    int handlerDepth_ = 0;
    std::vector<std::shared_ptr<Form>> windows_;
    std::vector<Form*> modal_;
    std::vector<std::shared_ptr<Form>> closed_;
    long openCount_ = 0;
    std::function<void(const std::string&)> failureSink_;
    std::vector<std::filesystem::path> unwritable_;
    std::string listingFailure_;  // the listing failure reported last, until a listing works
};

// A handle on a form, as programs use it: Open, Load, Wait, Close.
class FormHandle {
public:
    explicit FormHandle(Runtime& rt) : rt_(&rt) {}
    ~FormHandle();
    FormHandle(const FormHandle&) = delete;
    FormHandle& operator=(const FormHandle&) = delete;

    // Each reports its own failure; the result is the Logical a program tests.
    Result<> Open(const std::string& name);
    Result<> Load(const std::string& name);
    Value Wait();
    void Close();
    Form* form() const { return form_.get(); }

private:
    Result<> open(const std::string& name, FormMode mode);
    Runtime* rt_;
    std::shared_ptr<Form> form_;
};

}  // namespace host::ui
