// The directory chooser: its list filled from the directory entries, and the
// listing of the chosen entry's files into the file list.
#include "host/core/text.h"
#include "host/data/filesystem.h"
#include "host/ui/form.h"
#include "host/ui/table_ops.h"
#include "mainwindow/main_window.h"

namespace launcher {

using host::Value;
using host::ui::Event;

// In an entry such as "Forms (:DATA:)" the bracket is character 7, so characters 1 to 5 give
// Forms, without the blank. With no bracket, or one at position 1 or 2, the whole entry is the
// kind.
std::string kindWord(const std::string& entry) {
    long p = host::Search(entry, "(");
    return p > 2 ? host::SubStr(entry, 1, p - 2) : entry;
}

// For "Forms (:DATA:)", 14 characters long, this takes 14 - 7 - 1 = 6 characters from position 8,
// giving :DATA:. The last character is taken to be the closing bracket, so nothing may follow it.
std::string listingPrefix(const std::string& entry) {
    long p = host::Search(entry, "(");
    return p > 2 ? host::SubStr(entry, p + 1, host::Size(entry) - p - 1) : entry;
}

// An unknown word gives *, which lists files of every extension. Whether "forms" matches "Forms"
// depends on the runtime's case setting.
std::string filePattern(const std::string& kind, const host::ui::Runtime& rt) {
    static const std::vector<std::pair<std::vector<const char*>, const char*>> kKinds = {
        {{"Form", "Forms", "Formular", "Formulare"}, "f?l"},
        {{"Report", "Reports"}, "r?l"},
        {{"Bibliothek", "Bibliotheken", "Library", "Libraries"}, "l?l"},
        {{"Program", "Programs", "Programm", "Programme"}, "s?l"},
        {{"Table", "Tables", "Tabelle", "Tabellen"}, "db*"},
        {{"Query", "Queries", "Abfrage", "Abfragen"}, "qbe"},
    };
    for (auto& [words, pattern] : kKinds)
        for (const char* w : words)
            if (rt.textEq(kind, w)) return pattern;
    return "*";
}

void MainWindow::InitNameField() {
    host::ui::Obj list = obj("NameField.List");
    list.setCount(0);
    for (size_t i = 0; i < dir.size(); ++i) {
        // List positions count from 1, and setListValue writes at the selected one.
        list.setSelection(static_cast<long>(i) + 1);
        list.setListValue(dir[i]);
    }
    list.setSelection(1);
    obj("NameField").setValue(Value(list.listValue()));
}

void MainWindow::nameFieldNewValue(Event& e) {
    // A startup goes on below after the fill, so the first entry's files are listed too.
    if (e.Reason() == host::ui::ValueReason::StartupValue) InitNameField();
    if (e.Reason() == host::ui::ValueReason::FieldValue) return;
    // Cleared first, so that when the attach fails the buttons do not join a name to the former
    // folder.
    filePath = "";
    mainmenu.Empty();
    std::string entry = obj("NameField").text();
    std::string kind = kindWord(entry);
    TraceOutput(4, kind);
    std::string pattern = filePattern(kind, rt_);
    TraceOutput(4, pattern);
    host::ui::TableHandle table(rt_);
    if (!table.Attach(kOwnFolder + kFileListTable)) {
        rt_.MsgInfo("Error in zorl", "Could not attach to " + kFileListTable + host::data::kTableExt);
        return;
    }
    // Emptied beforehand because a missing folder or undefined alias lists nothing, and the former
    // names could otherwise stay.
    table.Empty().discard();
    filePath = listingPrefix(entry);
    // Not tested: the host reports a listing that fails to write.
    rt_.EnumFileList(filePath + "*." + pattern, kOwnFolder + kFileListTable).discard();
    table.UnAttach();
    host::ui::Obj list = obj("FSelect");
    list.action(host::ui::DataAction::DataBegin);
    list.moveTo();
}

void MainWindow::nameFieldKeyChar(Event& e) {
    // The chooser is not typed into; Tab still moves on.
    e.DisableDefault();
    if (e.VCharCode() == host::ui::VK_TAB) e.EnableDefault();
}

}  // namespace launcher
