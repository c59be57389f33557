// The scripted desktop: drives the host's forms from an input script and
// writes a transcript, one line an event, on an output stream.
#pragma once

#include <deque>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "host/scripted/script_reader.h"
#include "host/ui/desktop.h"
#include "host/ui/documents/report_document.h"
#include "host/ui/runtime.h"

namespace host::scripted {

class ScriptedDesktop : public ui::Desktop {
public:
    ScriptedDesktop(ui::Runtime& rt, std::istream& script, std::ostream& out);

    // Applies the `alias` commands that open the script (before any other
    // command); they change the runtime's aliases for this run.
    void applyLeadingAliases();

    // After the start-up script has ended: any command still to come is an
    // error; anything left queued is an error; then `end`.
    void finish();

    bool failed() const { return failed_; }
    int exitCode() const { return failed_ ? 3 : 0; }

    // Makes a PNG of a form's window; set when a painter is built in.
    using Snapshotter = std::function<Result<>(ui::Form&, const std::string& file)>;
    void setSnapshotter(Snapshotter s) { snapshot_ = std::move(s); }
    // Writes the PDF of a report's pages; set when a PDF writer is built in.
    using Exporter = std::function<Result<>(ui::ReportDocument&, const std::string& file)>;
    void setExporter(Exporter e) { export_ = std::move(e); }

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
    struct Queued {
        enum class Kind { Answer, Choice, Cancel } kind;
        std::optional<std::string> text;  // none: the menu is dismissed
        int line;
    };

    void print(const std::string& line);
    void error(const std::string& what, int line);
    void fault(const std::string& reason);  // an `error` line with this text; the run fails
    bool step();  // runs one command; false at the end of the input
    void run(const Command& c);
    void runGuarded(const Command& c);
    // The object a command names ("Name" or "Name[row]"), with the row (0: none).
    Result<std::pair<ui::UIObject*, long>> resolveTarget(ui::Form& f, const std::string& spec);
    void show(ui::Form& f, const std::string& spec, int line);
    void dump(const std::string& name);
    void showReport(ui::ReportDocument& doc, const std::string& spec);
    void exportReport(ui::Form& f, const std::string& file, int line);

    ui::Runtime& rt_;
    ScriptReader reader_;
    std::ostream& out_;
    std::deque<Queued> queue_;
    bool failed_ = false;
    bool inputEnded_ = false;
    bool started_ = false;  // a command other than `alias` has run
    int currentLine_ = 0;
    Snapshotter snapshot_;
    Exporter export_;
};

// Parses a key name of the input-script language ("Ctrl+Delete", "F4", "a").
std::optional<ui::KeyPress> parseKey(const std::string& spec);
// The key presses that type a text.
std::vector<ui::KeyPress> keysForText(const std::string& text);

}  // namespace host::scripted
