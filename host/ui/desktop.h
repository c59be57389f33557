// The Desktop port: everything that needs a person. The host's ui owns the
// interface; the scripted and the Qt desktop implement it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/ui/popup_menu.h"

namespace host::ui {

class Form;
class UIObject;

class Desktop {
public:
    virtual ~Desktop() = default;

    // A modal information box with one button.
    virtual void msgInfo(const std::string& title, const std::string& text) = 0;
    // A modal question; the confirming choice gives "ja", the other "nein".
    virtual std::string msgQuestion(const std::string& title, const std::string& text) = 0;
    // A modal question with a third answer that keeps things as they are:
    // "ja", "nein" or "abbrechen".
    virtual std::string msgQuestionCancel(const std::string& title, const std::string& text) = 0;
    // A modal popup menu at the pointer; the chosen item's text or none.
    // An empty menu gives none at once.
    virtual std::optional<std::string> popupMenu(const PopupMenu& menu) = 0;

    // A form's (or document's) window opens, before its handlers run; it
    // closes, after its records are posted.
    virtual void windowOpened(Form& form) = 0;
    virtual void windowClosed(Form& form) = 0;
    // A form became modal (waited for by another form's handler) or stopped being so.
    virtual void modalChanged(Form&) {}

    // Runs the desktop's event loop until `done` gives true (or there is no
    // more input to deliver).
    virtual void runUntil(const std::function<bool()>& done) = 0;

    // The form's look changed.
    virtual void repaint(Form&) {}

    // Shows the list of a drop-down field of the form under the field, for
    // the user to pick an item (Form::pick takes the choice). A desktop
    // without a person shows nothing: its input picks with `pick`.
    virtual void showList(Form&, UIObject& /*dropDown*/) {}

    // A line of the host's tracer.
    virtual void traceLine(const std::string& line) = 0;

    // A host document operation returned: `what` names it ("open form"),
    // `name` is the host name it was given, `mode` "design", "run" or "",
    // `result` its result as text.
    virtual void operationDone(const std::string& what, const std::string& name, const std::string& mode,
                               const std::string& result) = 0;

    // The system clipboard's text (Ctrl+C, Ctrl+X, Ctrl+V in a field). A
    // desktop without one keeps the text for the run.
    virtual std::string clipboardText() { return clipboard_; }
    virtual void setClipboardText(const std::string& text) { clipboard_ = text; }

    // A document could not be opened: its reason, for the user to see.
    virtual void notice(const std::string&) {}

    // A design with unsaved changes was closed without asking, as the
    // host's end does (the input script ran out).
    virtual void designDiscarded(Form&) {}

    // A user's script printed a line (Lua's print): the tracer's window shows it.
    virtual void printLine(const std::string& line) { traceLine(line); }

    // A user's script `name` has been running for `seconds` (time spent
    // waiting for the user not counted); called every few thousand steps of
    // the script. A desktop may show that it runs and give the user a way to
    // stop it: true ends the script. While it runs, no form takes input.
    virtual bool scriptBusy(const std::string& /*name*/, double /*seconds*/) { return false; }
    // The busy script waits for the user (a box, a form) or has ended: forms
    // take input again.
    virtual void scriptIdle() {}

    // Long work (laying a report out, exporting it) tells how far it is:
    // `done` of `total` steps. False when the user cancelled it; the work then
    // stops. progressDone() follows the last call, whatever the outcome.
    virtual bool progress(const std::string& /*what*/, long /*done*/, long /*total*/) { return true; }
    virtual void progressDone() {}

private:
    std::string clipboard_;
};

}  // namespace host::ui
