// The main window `zorl`: its window-wide variables and constants, its page
// operations, and the handlers of its objects.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/core/value.h"
#include "host/ui/code_unit.h"
#include "host/ui/event.h"
#include "host/ui/obj.h"
#include "host/ui/popup_menu.h"
#include "host/ui/runtime.h"
#include "startup/launcher_names.h"

namespace launcher {

// File type codes.
inline constexpr host::SmallInt FILE_NONE = -1;
inline constexpr host::SmallInt FILE_TABLE = 0;
inline constexpr host::SmallInt FILE_FORM = 1;
inline constexpr host::SmallInt FILE_REP = 2;
inline constexpr host::SmallInt FILE_PROG = 3;
inline constexpr host::SmallInt FILE_LIB = 4;
inline constexpr host::SmallInt FILE_QUERY = 5;

// Command codes; they double as the context menu's item numbers.
inline constexpr host::SmallInt CMD_DEFAULT = 0;
inline constexpr host::SmallInt CMD_OPEN = 1;
inline constexpr host::SmallInt CMD_DEL = 2;
inline constexpr host::SmallInt CMD_RUN = 3;

// The directory prefix of a directory entry for the search path: the text in
// the parentheses (the entry's last character dropped), or the whole entry
// when its "(" is missing or in position 1 or 2; cut before its first blank.
std::string searchPathPrefix(const std::string& entry);
// The chooser's reading of an entry: the kind word and the listing prefix.
std::string kindWord(const std::string& entry);
std::string listingPrefix(const std::string& entry);
// The file pattern that a kind word lists ("*" for any other word).
std::string filePattern(const std::string& kind, const host::ui::Runtime& rt);

class MainWindow : public host::ui::CodeUnit {
public:
    MainWindow(host::ui::Form& form, host::ui::UnitBinder& binder);

    // ---- window-wide variables
    host::ui::PopupMenu mainmenu;
    host::SmallInt historyLength = 50;
    bool stayOnTop = false;
    std::string filePath;
    std::vector<std::string> dir;
    std::vector<std::string> path;

    // ---- window-wide constant: the highest trace level written (0: none).
    // The host's trace-level setting, when given, takes its place.
    host::SmallInt traceLevel = 0;

    // ---- page operations
    void SetFormats();
    void TraceOutput(host::SmallInt level, const std::string& traceText);
    void ReadConfig();
    host::SmallInt FileExtType(const std::string& ext);
    bool ProcessFile(const std::string& fileName, host::SmallInt command);
    void InitNameField();

private:
    // ---- handlers
    void pageOpen(host::ui::Event& e);
    void formKeyPhysical(host::ui::Event& e);
    void nameFieldNewValue(host::ui::Event& e);
    void nameFieldKeyChar(host::ui::Event& e);
    void listArrive(host::ui::Event& e);
    void listMouseRightDown(host::ui::Event& e);
    void listMenuAction(host::ui::Event& e);
    void listMouseDouble(host::ui::Event& e);
    void listKeyPhysical(host::ui::Event& e);
    void listKeyChar(host::ui::Event& e);
    void openButton(host::ui::Event& e);
    void inputButton(host::ui::Event& e);
    void deleteButton(host::ui::Event& e);
    void optionButton(host::ui::Event& e);
    void aboutButton(host::ui::Event& e);
    void exitButton(host::ui::Event& e);

    bool runScript(const std::string& fileName);
    bool deleteFile(const std::string& fileName);
    void trimHistory();
    std::string currentName();
    host::ui::Obj obj(const std::string& path) { return host::ui::objectOf(form_, path); }

    host::ui::Form& form_;
    host::ui::Runtime& rt_;
};

void registerMainWindow(host::ui::CodeRegistry& registry);

}  // namespace launcher
