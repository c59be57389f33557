// The file list: the context menu of the current row, double-click and
// Enter, and type-ahead.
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
using host::ui::UserMenu;

namespace {
const int kLastUserMenu = 30000;  // ids from UserMenu up to, not including, this are the list's own

// The menu items of a file type: texts and commands.
std::vector<std::pair<const char*, SmallInt>> menuItemsFor(SmallInt type) {
    switch (type) {
        case FILE_FORM:
        case FILE_REP: return {{"Edit", CMD_OPEN}, {"Run", CMD_RUN}, {"Delete", CMD_DEL}};
        case FILE_PROG:
        case FILE_QUERY: return {{"Run", CMD_RUN}, {"Delete", CMD_DEL}};
        default: return {{"Open", CMD_OPEN}, {"Delete", CMD_DEL}};
    }
}

std::optional<SmallInt> commandOfChoice(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (*text == "Open" || *text == "Edit") return CMD_OPEN;
    if (*text == "Delete") return CMD_DEL;
    if (*text == "Run") return CMD_RUN;
    return std::nullopt;
}
}  // namespace

void MainWindow::listArrive(Event& e) {
    TraceOutput(6, "Methode Arrive betreten");
    Value name = form_.value(*e.target());
    mainmenu.Empty();
    mainmenu.AddStaticText(host::plainText(name));
    mainmenu.AddSeparator();
    TraceOutput(4, "Dateiname " + rt_.formats().StrVal(name));
    auto parts = host::data::splitFullFileName(host::plainText(name));
    SmallInt type = FileExtType(parts["EXT"]);
    for (auto& [text, command] : menuItemsFor(type)) mainmenu.AddText(text, true, UserMenu + command);
}

void MainWindow::listMouseRightDown(Event& e) {
    TraceOutput(6, "Methode MouseRightDown betreten");
    auto command = commandOfChoice(mainmenu.Show(rt_.desktop()));
    if (!command) return;
    Event menu(EventKind::MenuAction, e.target());
    menu.SetID(*command + UserMenu);
    e.target()->call(menu);
}

void MainWindow::listMenuAction(Event& e) {
    TraceOutput(6, "Methode MenuAction betreten");
    TraceOutput(7, "eventInfo.ID = " + rt_.formats().StrVal(Value(SmallInt(e.ID()))));
    if (e.ID() >= UserMenu && e.ID() < kLastUserMenu) {
        ProcessFile(filePath + form_.displayText(*e.target()), static_cast<SmallInt>(e.ID() - UserMenu));
    } else {
        TraceOutput(1, "Unerwarteter MenuEvent " + rt_.formats().StrVal(Value(SmallInt(e.ID()))));
    }
}

void MainWindow::listMouseDouble(Event&) { ProcessFile(filePath + obj("FSelect.Name").text(), CMD_DEFAULT); }

void MainWindow::listKeyPhysical(Event& e) {
    if (e.VCharCode() != host::ui::VK_RETURN) return;
    e.DisableDefault();  // Enter does not move on in the list
    ProcessFile(filePath + obj("FSelect.FSRecord.Name").text(), CMD_DEFAULT);
}

void MainWindow::listKeyChar(Event& e) {
    std::string ch = e.Char();
    if (ch.empty()) return;
    host::data::TCursor tc;
    host::ui::Obj list = obj("FSelect");
    if (!list.attachCursor(tc)) return;
    // The first name, in name order, that begins with the character.
    if (tc.locatePattern("Name", host::Upper(ch) + "..")) {
        list.moveToRecord(tc);
        e.DisableDefault();
    }
}

}  // namespace launcher
