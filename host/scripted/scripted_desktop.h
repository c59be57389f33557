// The scripted desktop: drives the host's forms from an input script (read
// by InputScript) and writes a transcript, one line an event, on an output
// stream.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "host/scripted/input_script.h"
#include "host/scripted/transcript.h"
#include "host/ui/desktop.h"
#include "host/ui/documents/report_document.h"
#include "host/ui/runtime.h"

namespace host::scripted {

class ScriptedDesktop : public ui::Desktop {
public:
    ScriptedDesktop(ui::Runtime& rt, std::istream& script, std::ostream& out);

    // Applies the `alias` commands that open the script (before any other
    // command); they change the runtime's aliases for this run.
    void applyLeadingAliases() { input_.applyLeadingAliases(); }

    // After the start-up script has ended: any command still to come is an
    // error; anything left queued is an error; then `end`.
    void finish();

    bool failed() const { return out_.failed(); }
    int exitCode() const { return failed() ? 3 : 0; }

    // Makes a PNG of a form's window; set when a painter is built in.
    using Snapshotter = InputScript::Snapshotter;
    void setSnapshotter(Snapshotter s) { input_.setSnapshotter(std::move(s)); }
    // Writes the PDF of a report's pages; set when a PDF writer is built in.
    using Exporter = InputScript::Exporter;
    void setExporter(Exporter e) { input_.setExporter(std::move(e)); }

    // The Desktop port.
    void msgInfo(const std::string& title, const std::string& text) override;
    std::string msgQuestion(const std::string& title, const std::string& text) override;
    std::string msgQuestionCancel(const std::string& title, const std::string& text) override;
    void designDiscarded(ui::Form& f) override;
    std::optional<std::string> popupMenu(const ui::PopupMenu& menu) override;
    void windowOpened(ui::Form& form) override;
    void windowClosed(ui::Form& form) override;
    void runUntil(const std::function<bool()>& done) override;
    void traceLine(const std::string& line) override;
    void printLine(const std::string& line) override;
    void operationDone(const std::string& what, const std::string& name, const std::string& mode,
                       const std::string& result) override;
    // `notice TEXT`; paths in the workspace are given from its folder, so a
    // transcript reads the same wherever the workspace lies.
    void notice(const std::string& text) override;
    bool progress(const std::string& what, long done, long total) override;

private:
    void print(const std::string& line);
    void error(const std::string& what, int line);

    ui::Runtime& rt_;
    Transcript out_;
    AnswerQueue queue_;
    InputScript input_;
    bool inputEnded_ = false;
};

}  // namespace host::scripted
