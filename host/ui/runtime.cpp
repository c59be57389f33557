// The runtime's host operations: opening forms and documents, playing
// scripts, the file system's operations, and failures reported to the user.
#include "host/ui/runtime.h"

#include <algorithm>
#include <iostream>

#include "host/core/text.h"
#include "host/core/whole_file.h"
#include "host/data/later_sync.h"
#include "host/data/table_access.h"
#include "host/report/report_file.h"
#include "host/ui/documents/design_session.h"
#include "host/script/player.h"
#include "host/ui/form_file.h"
#include "host/ui/script_port.h"
#include "host/ui/documents/query_document.h"
#include "host/ui/documents/report_document.h"
#include "host/ui/documents/table_view.h"

namespace host::ui {

// names_ is built from the member, since the parameter has been moved from; aliases_ must
// therefore be declared before names_ in the class.
Runtime::Runtime(data::Aliases aliases) : aliases_(std::move(aliases)), names_(aliases_) {
    tracer_.setSink([this](const std::string& line) {
        // Tested at each line, because the desktop is set after construction and lines can be
        // traced before that.
        if (desktop_) desktop_->traceLine(line);
    });
}

Runtime::~Runtime() {
    for (auto& f : windows_) f->abandon();
    // Writes whose sync was left for later are on the disk when the host ends.
    data::syncPendingFiles();
}

void Runtime::setDesktop(Desktop* d) { desktop_ = d; }

bool Runtime::textEq(const std::string& a, const std::string& b) const { return textEquals(a, b, ignoreCase_); }

std::optional<std::filesystem::path> Runtime::resolve(const std::string& name, const std::string& defaultExt) const {
    return names_.resolve(name, defaultExt);
}

void Runtime::MsgInfo(const std::string& title, const std::string& text) { desktop_->msgInfo(title, text); }

std::string Runtime::MsgQuestion(const std::string& title, const std::string& text) {
    return desktop_->msgQuestion(title, text);
}

Result<> Runtime::EnumFileList(const std::string& mask, const std::string& tableName) {
    auto listed = data::enumFileList(names_, mask, tableName);
    // A mask that finds nothing is an ordinary answer and is not reported. It also leaves the
    // remembered failure alone, while a successful listing clears it.
    if (listed || listed.kind() == FailureKind::NotFound) {
        if (listed) listingFailure_.clear();
        return listed;
    }
    const std::string line = "list " + mask + ": " + listed.reason();
    // The same failure in a row is reported once: a program that lists an unreachable folder again
    // and again gives one line, until another failure or a success comes between.
    if (line != listingFailure_) reportFailure(line);
    listingFailure_ = line;
    return listed;
}

void Runtime::reportFailure(const std::string& line) {
    if (failureSink_)
        failureSink_(line);
    else
        std::cerr << visibleControls(line) << std::endl;
    // The desktop's notice comes in addition to the sink or the error stream, not instead of them.
    if (desktop_) desktop_->notice(line);
}

bool Runtime::isKnownUnwritable(const std::filesystem::path& file) const {
    for (const auto& p : unwritable_) {
        // Compares the paths as text, without touching the disk. With /data unwritable,
        // /data/orders.db gives "orders.db" and matches, /other/a.db gives "../other/a.db" and
        // does not. The result is empty when no relative path can be formed.
        auto rel = file.lexically_relative(p);
        if (!rel.empty() && *rel.begin() != "..") return true;  // the path itself or within it
    }
    return false;
}

// ---------------------------------------------------------------- windows

Form* Runtime::activeForm() const {
    // The form waited for last goes before all others; otherwise the last in windows_ is the
    // active one, which activate relies on.
    if (!modal_.empty()) return modal_.back();
    return windows_.empty() ? nullptr : windows_.back().get();
}

bool Runtime::isModal(const Form& f) const { return std::find(modal_.begin(), modal_.end(), &f) != modal_.end(); }

void Runtime::activate(Form& f) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& p) { return p.get() == &f; });
    if (it == windows_.end()) return;
    // A shared copy keeps the form alive between the erase and the push, as the list may hold the
    // only reference.
    auto keep = *it;
    windows_.erase(it);
    windows_.push_back(keep);
}

Result<std::shared_ptr<Form>> Runtime::makeForm(const std::string& name, FormMode mode) {
    auto file = resolve(name, data::kFormExt);
    if (!file) return fail("the form " + name + " cannot be reached (unknown alias or empty name)");
    auto loaded = mode == FormMode::Design ? DesignSession::openForm(*this, *file) : FormLoader::fromFile(*file);
    HOST_TRY(loaded);
    std::unique_ptr<Form> f = std::move(loaded).value();
    f->hostName = name;
    f->file = *file;
    f->mode = mode;
    f->attachTo(*this);
    return std::shared_ptr<Form>(std::move(f));
}

Result<> Runtime::startForm(const std::shared_ptr<Form>& fp) {
    Form& f = *fp;
    f.attachTo(*this);
    // Comes before the form is numbered and listed, so a form that fails here leaves no window
    // behind.
    HOST_TRY(f.prepare(code_, inUse_));
    f.markOpen(++openCount_);
    // Listed before the opening sequence, so that code run by it already finds this form as the
    // last window.
    windows_.push_back(fp);
    desktop_->windowOpened(f);
    f.runOpenSequence();
    return {};
}

Result<std::shared_ptr<Form>> Runtime::openForm(const std::string& name, FormMode mode) {
    auto f = makeForm(name, mode);
    HOST_TRY(f);
    HOST_TRY(startForm(*f));
    return f;
}

Value Runtime::waitFor(Form& f) {
    // Waiting for a form already closed gives a blank value at once.
    if (!f.isOpen()) return Value();
    // A form waited for from inside a handler is modal while it is waited
    // for, however the wait ends (a fault thrown through it included).
    struct ModalWhileWaited {
        Runtime& rt;
        Form& f;
        bool modal;
        // Only a wait begun inside a handler makes the form modal; the choice is kept, so that the
        // destructor undoes just what was done here.
        ModalWhileWaited(Runtime& r, Form& form) : rt(r), f(form), modal(r.inHandler()) {
            if (!modal) return;
            rt.modal_.push_back(&f);
            rt.desktop_->modalChanged(f);
        }
        ~ModalWhileWaited() {
            if (!modal) return;
            // Searched for rather than popped: closeForm may have removed the entry already, and
            // other waits may have added theirs after it.
            auto it = std::find(rt.modal_.begin(), rt.modal_.end(), &f);
            if (it != rt.modal_.end()) rt.modal_.erase(it);
            rt.desktop_->modalChanged(f);
        }
    };
    f.beginWait();
    {
        ModalWhileWaited scope(*this, f);
        // The desktop goes on running events inside this call, so handlers can run and windows can
        // open or close before it returns.
        desktop_->runUntil([&f] { return f.waitOver(); });
    }
    // Comes after the inner block, so the form is no longer modal when its answer is collected.
    return f.endWait();
}

bool Runtime::requestCloseDesign(Form& f) {
    DesignSession* d = designOf(f);
    if (!d || !d->model().changed()) return true;
    std::string answer = MsgQuestion3("Save changes", "Save changes to " + f.hostName + "?");
    if (answer == "abbrechen") return false;
    if (answer == "ja") return d->save().ok();
    d->dropChanges = true;
    return true;
}

std::string Runtime::MsgQuestion3(const std::string& title, const std::string& text) {
    return desktop_->msgQuestionCancel(title, text);
}

Result<> Runtime::tryForm(const std::string& text, const std::string& hostName) {
    auto f = FormLoader::fromText(text);
    HOST_TRY(f);
    (*f)->hostName = hostName;
    (*f)->mode = FormMode::Run;
    // The form comes from text and has no file; startForm attaches it to the runtime.
    return startForm(std::shared_ptr<Form>(std::move(f).value()));
}

Result<> Runtime::tryReport(const std::string& text, const std::string& hostName, const std::filesystem::path& file) {
    auto parsed = report::parseReport(text);
    HOST_TRY(parsed);
    auto made = ReportDocument::preview(*this, std::move(*parsed), hostName, file);
    HOST_TRY(made);
    return startForm(std::shared_ptr<Form>(std::move(*made)));
}

void Runtime::closeForm(Form& f) {
    if (!f.isOpen()) return;
    // A design closed with changes nobody was asked about (the host's end).
    if (DesignSession* d = designOf(f); d && d->model().changed() && !d->dropChanges) desktop_->designDiscarded(f);
    f.close(inUse_);
    auto keep = std::find_if(windows_.begin(), windows_.end(), [&](auto& p) { return p.get() == &f; });
    std::shared_ptr<Form> hold;
    if (keep != windows_.end()) {
        hold = *keep;
        windows_.erase(keep);
    }
    auto m = std::find(modal_.begin(), modal_.end(), &f);
    if (m != modal_.end()) modal_.erase(m);
    desktop_->windowClosed(f);
    if (hold) closed_.push_back(hold);  // freed later, never under a running handler
}

// Goes by the number given at opening, not by place in the list, since activate reorders the list.
Form* Runtime::newestWindow() const {
    Form* newest = nullptr;
    for (auto& w : windows_)
        if (!newest || w->openedAs > newest->openedAs) newest = w.get();
    return newest;
}

// Looks for the newest window afresh each time, so windows that come or go while one is closing
// are taken into account.
void Runtime::closeAllWindows() {
    while (Form* f = newestWindow()) closeForm(*f);
}

// Must not be called while a handler of a closed form may still be running. A form that a handle
// still holds lives on.
void Runtime::collectClosed() { closed_.clear(); }

// ---------------------------------------------------------------- documents

Result<> Runtime::openTableView(const std::string& name) {
    auto shown = showTableView(name, name);
    if (!shown) reportFailure("open tableview " + name + ": " + shown.reason());
    desktop_->operationDone("open tableview", name, "", shown ? "True" : "False");
    return shown;
}

Result<> Runtime::showTableView(const std::string& name, const std::string& title) {
    auto file = resolve(name, data::kTableExt);
    if (!file) return fail("the table " + name + " cannot be reached (unknown alias or empty name)");
    auto table = data::openTable(*file);
    HOST_TRY(table);
    // Said once, as it opens: the view shows the records, and typing is refused.
    if (auto why = (*table)->readOnlyTable()) reportFailure("tableview " + name + ": " + *why);
    auto view = std::shared_ptr<Form>(buildTableView(name, (*table)->structure(), title));
    view->attachTo(*this);
    HOST_TRY(startForm(view));
    // Records whose values could not all be read show with those blank: the
    // view says so once, as it opens.
    if (auto unreadable = (*table)->unreadableValues()) {
        constexpr std::size_t kSaid = 10;
        for (std::size_t i = 0; i < unreadable->size() && i < kSaid; ++i) reportFailure((*unreadable)[i]);
        if (unreadable->size() > kSaid)
            reportFailure(std::to_string(unreadable->size() - kSaid) + " more records of " + name +
                          " have values that cannot be read");
    }
    return {};
}

Result<> Runtime::openReport(const std::string& name, FormMode mode) {
    const std::string modeText = mode == FormMode::Design ? "design" : "run";
    auto made = ReportDocument::open(*this, name, mode);
    // A report that could not be made and one that could not be started end in the same result, so
    // both are reported the same way below.
    Result<> opened = made ? startForm(std::shared_ptr<Form>(std::move(*made))) : Result<>(made.failure());
    if (!opened) reportFailure("open report " + name + " " + modeText + ": " + opened.reason());
    desktop_->operationDone("open report", name, modeText, opened ? "True" : "False");
    return opened;
}

Result<> Runtime::ExecuteQBEFile(const std::string& name, const query::QueryLimits* limits) {
    auto done = executeQueryFile(*this, name, limits);
    if (!done) reportFailure("execute query " + name + ": " + done.reason());
    desktop_->operationDone("execute query", name, "", done ? "True" : "False");
    return done;
}

Result<Value> Runtime::playScriptFile(const std::filesystem::path& file, const std::string& hostName) {
    FileText read = readWholeFile(file);
    if (!read) return fail("there is no script " + hostName);
    std::string source = std::move(read.text);
    // A JSON object names a compiled unit (Lua source never starts with "{").
    auto first = source.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && source[first] == '{') return script::playCompiled(compiled_, file, source);
    RuntimeScriptHost host(*this);
    return script::playLua(host, file, hostName, source);
}

Result<Value> Runtime::playFile(const std::filesystem::path& file, const std::string& hostName) {
    return playScriptFile(file, hostName);
}

Result<Value> Runtime::playScript(const std::string& name) {
    // A name that cannot be resolved becomes a failed result here, so it is reported and announced
    // like a failed run.
    auto file = resolve(name, data::kScriptExt);
    Result<Value> result = file ? playScriptFile(*file, name)
                                : Result<Value>(fail("the script " + name + " cannot be reached (unknown alias or empty name)"));
    if (!result) reportFailure("play " + name + ": " + result.reason());
    // The desktop is told what Play returns for the same run, not the script's own value.
    desktop_->operationDone("play", name, "", result ? "blank" : "undefined");
    return result;
}

Value Runtime::Play(const std::string& name) {
    // Blank when the run completed, whatever the script gave; never False.
    return playScript(name) ? Value() : Value::undefined();
}

Result<> Runtime::deleteFile(const std::string& name) {
    // Given the same inUse_ that forms receive when they are prepared and closed.
    Result<> deleted = data::deleteFile(names_, name, inUse_);
    if (!deleted) reportFailure("delete file " + name + ": " + deleted.reason());
    desktop_->operationDone("delete file", name, "", deleted ? "True" : "False");
    return deleted;
}

// ---------------------------------------------------------------- handles

FormHandle::~FormHandle() = default;

Result<> FormHandle::open(const std::string& name, FormMode mode) {
    const char* modeText = mode == FormMode::Run ? "run" : "design";
    // The handle lets go of its former form first, without closing it, so a failed open leaves the
    // handle empty.
    form_.reset();
    auto opened = rt_->openForm(name, mode);
    if (opened)
        form_ = *opened;
    else
        rt_->reportFailure("open form " + name + " " + modeText + ": " + opened.reason());
    rt_->desktop().operationDone("open form", name, modeText, form_ ? "True" : "False");
    if (!opened) return opened.failure();
    return {};
}

Result<> FormHandle::Open(const std::string& name) { return open(name, FormMode::Run); }

Result<> FormHandle::Load(const std::string& name) { return open(name, FormMode::Design); }

Value FormHandle::Wait() {
    // An empty handle answers blank, just as a closed form does in waitFor.
    if (!form_) return Value();
    return rt_->waitFor(*form_);
}

void FormHandle::Close() {
    if (!form_) return;
    // The handle keeps its form after closing, so a later Wait still has a form to ask and gets a
    // blank value.
    rt_->closeForm(*form_);
}

}  // namespace host::ui
