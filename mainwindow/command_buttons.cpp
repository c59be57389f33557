// The six buttons: Open, Enter Name, Delete, Options, About and Exit.
#include "host/core/text.h"
#include "host/data/tcursor.h"
#include "host/data/filesystem.h"
#include "host/ui/form.h"
#include "mainwindow/main_window.h"

namespace launcher {

using host::SmallInt;
using host::Value;
using host::ui::Event;
using host::ui::EventKind;
using host::ui::FormHandle;

namespace {
// A value that does not convert to a small integer counts as not confirmed, just like a number
// other than 1.
bool returnedOk(const Value& v) {
    auto n = host::toSmallInt(v);
    return n && *n == 1;
}
}  // namespace

void MainWindow::openButton(Event&) { ProcessFile(filePath + currentName(), CMD_OPEN); }

void MainWindow::deleteButton(Event&) { ProcessFile(filePath + currentName(), CMD_DEL); }

void MainWindow::exitButton(Event&) { rt_.closeForm(form_); }

void MainWindow::aboutButton(Event&) {
    FormHandle about(rt_);
    // When the form cannot be opened, the same facts appear in a plain message instead.
    if (about.Open(kAboutForm)) {
        about.Wait();
        about.Close();
    } else {
        rt_.MsgInfo("About Zorbel", "(Sorry, could not find '" + kAboutForm + "')\n\n" +
                                        "This is Zorbel\nVersion " + kVersion + " (or so)\n\n" + kCopyright);
    }
}

void MainWindow::optionButton(Event&) {
    FormHandle options(rt_);
    if (!options.Open(kOptionsForm)) {
        rt_.MsgInfo("Zorbel Options", "Could not open the dialog box '" + kOptionsForm + "'");
        return;
    }
    // The check box is set before Wait, so the dialog starts from the current setting.
    host::ui::Obj check = host::ui::objectOf(*options.form(), "StayOnTop");
    check.setValue(Value(stayOnTop));
    // The box is read after Wait but before Close, while the form's objects can still be reached.
    // Any other result leaves stayOnTop and the configuration as they were.
    if (returnedOk(options.Wait())) {
        stayOnTop = host::isTrue(check.value());
        ReadConfig();
        // Sent after ReadConfig has rebuilt dir and path, so the name field's handler runs against
        // the new entries. The reason marks the value as a startup value.
        Event startup(EventKind::NewValue, obj("NameField").raw());
        startup.SetReason(host::ui::ValueReason::StartupValue);
        obj("NameField").call(startup);
    }
    options.Close();
}

void MainWindow::inputButton(Event&) {
    std::string name;
    FormHandle input(rt_);
    if (input.Open(kNameInputForm)) {
        if (returnedOk(input.Wait())) name = host::plainText(host::ui::objectOf(*input.form(), "Name").value());
        input.Close();
    } else {
        rt_.MsgInfo("Zorbel Input", "Could not open the dialog box '" + kNameInputForm + "'");
    }
    // An unopened dialog, a cancelled one and an empty name all end here, before the history is
    // trimmed.
    if (name.empty()) return;

    bool success = false;
    auto parts = host::data::splitFullFileName(name);
    if (!parts["DRIVE"].empty() || !parts["PATH"].empty()) {
        // A name with an alias or a directory is tried once, as typed.
        success = ProcessFile(name, CMD_OPEN);
    } else {
        // Prefixes are tried in the order of the configuration entries and the first success wins;
        // an empty path leaves success false.
        for (const std::string& prefix : path) {
            success = ProcessFile(prefix + name, CMD_OPEN);
            if (success) break;
        }
    }
    if (!success) rt_.MsgInfo("Zorbel", "Could not open the file " + name);
    // Trimming also runs after a failed open.
    trimHistory();
}

void MainWindow::trimHistory() {
    // The oldest entries go first, each announced once it is really deleted;
    // trimming stops at the first delete that fails or when none is left.
    host::data::TCursor tc;
    auto file = rt_.resolve(kOwnFolder + kHistoryTable, host::data::kTableExt);
    if (!file || !tc.open(*file)) return;
    // Deleting needs edit mode; if it was refused, the first deleteRecord fails and ends the loop.
    tc.edit().discard();
    // The second test matters for a negative historyLength: with -5, an empty table would still
    // satisfy 0 > -5. With 52 records and a length of 50, two are deleted.
    while (tc.nRecords() > historyLength && tc.nRecords() > 0) {
        if (!tc.home()) break;
        // Read before the delete, since the message needs the name after the record is gone.
        std::string oldest = host::plainText(tc.field("Name").value_or(Value()));
        if (!tc.deleteRecord()) break;
        rt_.MsgInfo("History", "Entry \"" + oldest + "\" deleted");
    }
    tc.endEdit().discard();
    tc.close().discard();  // nothing is pending: the edit ended above
}

}  // namespace launcher
