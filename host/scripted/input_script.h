// The input-script interpreter: reads the commands of an input script one by
// one and carries each out on the runtime's active form (keys, clicks, picks,
// `show` and `dump` lines, the designer's commands), or queues the answer,
// choice or cancel that the desktop hands out when the host next asks.
#pragma once

#include <deque>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/scripted/script_reader.h"
#include "host/scripted/transcript.h"
#include "host/ui/key_press.h"
#include "host/ui/documents/report_document.h"
#include "host/ui/runtime.h"

namespace host::scripted {

// What the script queued for the next question, menu or long work.
struct QueuedAnswer {
    enum class Kind { Answer, Choice, Cancel } kind;
    std::optional<std::string> text;  // none: the menu is dismissed
    int line;
};
using AnswerQueue = std::deque<QueuedAnswer>;

class InputScript {
public:
    InputScript(ui::Runtime& rt, std::istream& script, Transcript& out, AnswerQueue& queue);

    // Applies the `alias` commands that open the script (before any other
    // command); they change the runtime's aliases for this run.
    void applyLeadingAliases();
    // Runs one command; false at the end of the input (or when it can't be read).
    bool step();
    // After the start-up script has ended: a command still to come is an error.
    void finish();
    // The line of the command being run, for errors found while it runs.
    int currentLine() const { return currentLine_; }

    // Makes a PNG of a form's window; set when a painter is built in.
    using Snapshotter = std::function<Result<>(ui::Form&, const std::string& file)>;
    void setSnapshotter(Snapshotter s) { snapshot_ = std::move(s); }
    // Writes the PDF of a report's pages; set when a PDF writer is built in.
    using Exporter = std::function<Result<>(ui::ReportDocument&, const std::string& file)>;
    void setExporter(Exporter e) { export_ = std::move(e); }

private:
    void print(const std::string& line);
    void error(const std::string& what, int line);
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
    Transcript& out_;
    AnswerQueue& queue_;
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
