// Classifying a file by its extension, and carrying out a command on it.
#include "host/core/text.h"
#include "host/data/filesystem.h"
#include "host/ui/form.h"
#include "mainwindow/main_window.h"

namespace launcher {

using host::SmallInt;
using host::Value;

// The extension is compared with its dot and without regard to case, so ".dbf" gives FILE_TABLE.
// An extension outside the table shows a message and gives FILE_NONE; since listArrive calls this
// too, merely arriving on such a file shows it.
SmallInt MainWindow::FileExtType(const std::string& ext) {
    static const std::pair<const char*, SmallInt> kExtensions[] = {
        {".FSL", FILE_FORM}, {".RSL", FILE_REP},   {".LSL", FILE_LIB},   {".SSL", FILE_PROG},
        {".DB", FILE_TABLE}, {".DBF", FILE_TABLE}, {".QBE", FILE_QUERY},
    };
    // The case setting belongs to the runtime and also governs other textEq calls, so it is saved
    // here and put back at the end. The loop therefore leaves by break: a return from inside it
    // would skip the restoring.
    bool wasIgnoring = rt_.IsIgnoreCaseInStringCompares();
    rt_.IgnoreCaseInStringCompares(true);
    SmallInt code = FILE_NONE;
    bool found = false;
    for (auto& [e, c] : kExtensions) {
        if (rt_.textEq(ext, e)) {
            code = c;
            found = true;
            break;
        }
    }
    if (!found)
        rt_.MsgInfo("Error", "Could not figure out which type of file the extension " + ext + " represents.");
    rt_.IgnoreCaseInStringCompares(wasIgnoring);
    return code;
}

bool MainWindow::runScript(const std::string& fileName) {
    // The run counts as done exactly when the negation of Play's result is True.
    Value played = rt_.Play(fileName);
    // A True from Play becomes False here and so leads to the message.
    if (host::isTrue(host::logicalNot(played))) return true;
    rt_.MsgInfo("Zorbel", "Could not run program\n" + fileName);
    return false;
}

bool MainWindow::deleteFile(const std::string& fileName) {
    std::string answer = rt_.MsgQuestion("Delete", "Delete File " + fileName + "?\nAre you sure?");
    // Any answer other than "ja" leaves the file alone and returns false without a message.
    if (!rt_.textEq(answer, "ja")) return false;
    if (!rt_.deleteFile(fileName)) {
        rt_.MsgInfo("Delete", "Delete of " + fileName + " failed");
        return false;
    }
    // Assigning the chooser its own value lists its directory again.
    host::ui::Obj chooser = obj("NameField");
    chooser.setValue(chooser.value());
    return true;
}

// Returns whether the command was carried out. A name that is no existing file gives false without
// a message, before the command is looked at.
bool MainWindow::ProcessFile(const std::string& fileName, SmallInt command) {
    TraceOutput(6, "Methode ProcessFile betreten mit Dateiname " + fileName);
    bool result = false;
    if (!host::data::isFile(rt_.names(), fileName)) return false;
    if (command == CMD_DEFAULT || command == CMD_OPEN || command == CMD_RUN) {
        auto parts = host::data::splitFullFileName(fileName);
        SmallInt type = FileExtType(parts["EXT"]);
        // CMD_DEFAULT does not count as a run here, so a double-clicked form is loaded and a
        // report opens in design mode. Scripts and queries test for CMD_OPEN instead, so the same
        // double-click runs them.
        bool run = command == CMD_RUN;
        switch (type) {
            case FILE_FORM: {
                host::ui::FormHandle f(rt_);
                result = (run ? f.Open(fileName) : f.Load(fileName)).ok();
                break;
            }
            case FILE_REP:
                result = rt_.openReport(fileName, run ? host::ui::FormMode::Run : host::ui::FormMode::Design).ok();
                break;
            case FILE_TABLE:
                // A table has nothing to run: CMD_RUN leaves the result false.
                if (!run) result = rt_.openTableView(fileName).ok();
                break;
            case FILE_PROG:
                if (command != CMD_OPEN) result = runScript(fileName);
                break;
            case FILE_QUERY:
                if (command != CMD_OPEN) result = rt_.ExecuteQBEFile(fileName).ok();
                break;
            default: break;  // libraries and unknown extensions: nothing
        }
    } else if (command == CMD_DEL) {
        // Deleting does not depend on the file type, so FileExtType is not asked and its message
        // cannot appear.
        result = deleteFile(fileName);
    } else {
        TraceOutput(1, "Falsches Kommando " + rt_.formats().StrVal(Value(command)));
    }
    return result;
}

}  // namespace launcher
