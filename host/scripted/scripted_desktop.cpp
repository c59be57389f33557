// The scripted desktop's side of the Desktop port: boxes, questions and
// menus answered from what the input script queued, windows and operations
// written to the transcript, and the nested loop fed from the input script.
#include "host/scripted/scripted_desktop.h"

namespace host::scripted {

using ui::Form;

// input_ keeps references to out_ and queue_, so the commands it runs and the callbacks below
// share one transcript and one queue. The script and output streams must outlive this object.
ScriptedDesktop::ScriptedDesktop(ui::Runtime& rt, std::istream& script, std::ostream& out)
    : rt_(rt), out_(out), input_(rt, script, out_, queue_) {}

void ScriptedDesktop::print(const std::string& line) { out_.print(line); }

void ScriptedDesktop::error(const std::string& what, int line) { out_.error(what, line); }

void ScriptedDesktop::finish() {
    // Windows close before the queue is checked, so that their lines come ahead of any error and
    // whatever is asked meanwhile can still use a queued entry.
    rt_.closeAllWindows();
    input_.finish();
    if (!out_.failed() && !queue_.empty()) {
        // Only the oldest leftover is named, since the first error silences the transcript. For
        // the same reason `end` appears only after a run without errors.
        const char* what = queue_.front().kind == QueuedAnswer::Kind::Answer   ? "an answer"
                           : queue_.front().kind == QueuedAnswer::Kind::Choice ? "a choice"
                                                                         : "a cancel";
        error(std::string(what) + " was never asked for",
              queue_.front().line);
    }
    print("end");
}

void ScriptedDesktop::msgInfo(const std::string& title, const std::string& text) {
    print("msginfo " + quote(title) + " " + quote(text));
}

std::string ScriptedDesktop::msgQuestion(const std::string& title, const std::string& text) {
    if (out_.failed()) return "nein";
    // Only the front of the queue counts: an answer waiting behind a choice or a cancel is not
    // used, so the script must queue entries in the order they are needed.
    if (queue_.empty() || queue_.front().kind != QueuedAnswer::Kind::Answer) {
        print("question " + quote(title) + " " + quote(text));
        error("a question was asked with no answer queued", input_.currentLine());
        return "nein";
    }
    // An Answer entry must carry a text, as it is read unchecked; an absent text has a meaning
    // only for a Choice.
    std::string a = *queue_.front().text;
    queue_.pop_front();
    print("question " + quote(title) + " " + quote(text) + " -> " + a);
    return a;
}

std::string ScriptedDesktop::msgQuestionCancel(const std::string& title, const std::string& text) {
    return msgQuestion(title, text);  // the queued answer may be "abbrechen"
}

void ScriptedDesktop::designDiscarded(ui::Form& f) { print("design " + quote(f.hostName) + " discarded"); }

std::optional<std::string> ScriptedDesktop::popupMenu(const ui::PopupMenu& menu) {
    if (out_.failed()) return std::nullopt;
    std::string line = "popup";
    // Builds one line for the whole menu: static texts in brackets, separators as ---, and a minus
    // before disabled items, as in popup ["Edit"] --- "Copy" -"Paste".
    for (auto& it : menu.items()) {
        switch (it.kind) {
            case ui::MenuItem::Kind::Static: line += " [" + quote(it.text) + "]"; break;
            case ui::MenuItem::Kind::Separator: line += " ---"; break;
            case ui::MenuItem::Kind::Item: line += " " + std::string(it.enabled ? "" : "-") + quote(it.text); break;
        }
    }
    // Tested before the queue, so an empty menu uses up no queued choice.
    if (menu.items().empty()) {
        print(line + " -> none");
        return std::nullopt;
    }
    if (queue_.empty() || queue_.front().kind != QueuedAnswer::Kind::Choice) {
        print(line);
        error("a popup menu was shown with no choice queued", input_.currentLine());
        return std::nullopt;
    }
    // Copied because the pop destroys the entry, while its text and line are still needed below.
    QueuedAnswer q = queue_.front();
    queue_.pop_front();
    if (!q.text) {
        print(line + " -> none");
        return std::nullopt;
    }
    for (auto& it : menu.items()) {
        // The text must match exactly and the item be enabled; the first match wins. Naming a
        // static text or a disabled item ends in the error below, reported at the line that queued
        // the choice.
        if (it.kind == ui::MenuItem::Kind::Item && it.enabled && it.text == *q.text) {
            print(line + " -> " + quote(*q.text));
            return q.text;
        }
    }
    print(line);
    error("the menu has no item " + quote(*q.text) + " to choose", q.line);
    return std::nullopt;
}

void ScriptedDesktop::windowOpened(Form& f) {
    print("window open " + quote(f.title) + " " + quote(f.hostName));
    ui::ReportDocument* doc = ui::reportOf(f);
    // The page count is written only for a report opened in Run mode; other forms and modes get
    // just the window line.
    if (doc && doc->mode() == ui::FormMode::Run)
        print("report " + quote(f.hostName) + " pages " + std::to_string(doc->pageCount()));
}

bool ScriptedDesktop::progress(const std::string&, long, long) {
    // A queued `cancel` stops the next long work at its first step.
    if (!queue_.empty() && queue_.front().kind == QueuedAnswer::Kind::Cancel) {
        // Removing the entry makes one `cancel` stop one piece of work. A cancel behind another
        // entry has no effect until it reaches the front.
        queue_.pop_front();
        return false;
    }
    return true;
}

void ScriptedDesktop::windowClosed(Form& f) { print("window close " + quote(f.title) + " " + quote(f.hostName)); }

void ScriptedDesktop::traceLine(const std::string& line) { print("trace " + quote(line)); }

void ScriptedDesktop::printLine(const std::string& line) { print("print " + quote(line)); }

void ScriptedDesktop::operationDone(const std::string& what, const std::string& name, const std::string& mode,
                                    const std::string& result) {
    print(what + " " + quote(name) + (mode.empty() ? "" : " " + mode) + " -> " + result);
}

void ScriptedDesktop::notice(const std::string& text) {
    std::string shown = text;
    std::string base = rt_.aliases().base().string();
    // An empty base would be found at every position, and the replacing loop would never end.
    if (!base.empty()) {
        // The form with the slash goes first: with base /w/app, "/w/app/data/x" becomes "data/x"
        // and a bare "/w/app" becomes ".". In the other order the first would turn into
        // "./data/x".
        for (const std::string& whole : {base + "/", base}) {
            for (size_t at = shown.find(whole); at != std::string::npos; at = shown.find(whole, at))
                shown.replace(at, whole.size(), whole.size() > base.size() ? "" : ".");
        }
    }
    print("notice " + quote(shown));
}

void ScriptedDesktop::runUntil(const std::function<bool()>& done) {
    // The condition is tested again after each command or closed window, so no more of the script
    // is consumed than the caller's wait needs.
    while (!done()) {
        // A failed run returns with the condition possibly still unmet, so callers can't take a
        // return as proof that it holds.
        if (out_.failed()) return;
        if (inputEnded_) {
            // No more input: the remaining windows close, newest first.
            ui::Form* newest = rt_.newestWindow();
            // With no input and no window left nothing more could meet the condition, and waiting
            // on would loop forever.
            if (!newest) return;
            rt_.closeForm(*newest);
            continue;
        }
        // Kept in a member, so every later or enclosing runUntil() also knows that the script has
        // run out and goes straight to closing windows.
        if (!input_.step()) inputEnded_ = true;
        rt_.inputDone();
    }
}


}  // namespace host::scripted
