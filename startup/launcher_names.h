// The names the launcher gives its own things: the program's name, copyright
// and version, the alias and folder of its files, and each of its tables,
// forms and code units. The rest of the launcher takes them from here.
#pragma once

#include <string>

namespace launcher {

inline constexpr const char* kProgramName = "Zorbel";
inline constexpr const char* kCopyright = "Copyright (C) 2026 The Zorbel Authors";
// The version the build's project() names.
inline constexpr const char* kVersion = ZORBEL_VERSION;

// The launcher's folder is zorl in the folder of :util:. The start-up script
// gives it the alias :zorl_db: (unless the workspace defines that alias) and
// reaches its tables through it; the main window and the dialogs reach the
// same folder as :util:zorl\.
inline const std::string kUtilAlias = ":util:";
inline const std::string kOwnAlias = ":zorl_db:";
inline const std::string kOwnFolderName = "zorl";
inline const std::string kOwnFolder = kUtilAlias + kOwnFolderName + "\\";
// In a workspace the program makes, :util: is its folder util.
inline const std::string kWorkspaceOwnFolder = "util/" + kOwnFolderName;

// The three tables, by name without the extension: the listing the file list
// shows, the directory entries and the history length, and the names entered.
inline const std::string kFileListTable = "fselect";
inline const std::string kConfigTable = "fconfig";
inline const std::string kHistoryTable = "fhistory";

// The code units, as the form files and the start-up script name them.
inline constexpr const char* kStartupUnit = "zorl_startup";
inline constexpr const char* kMainWindowUnit = "zorl";
inline constexpr const char* kNameInputUnit = "zb_input";
inline constexpr const char* kOptionsUnit = "zb_opt";
inline constexpr const char* kAboutUnit = "zb_about";

// The start-up script and the forms in the launcher's folder; each form's
// file bears the name of its code unit.
inline const std::string kStartupScriptFile = "zorl.ssl";
inline const std::string kStartupScript = kOwnFolder + kStartupScriptFile;
inline const std::string kMainWindowForm = kOwnFolder + kMainWindowUnit;
inline const std::string kNameInputForm = kOwnFolder + kNameInputUnit;
inline const std::string kOptionsForm = kOwnFolder + kOptionsUnit;
inline const std::string kAboutForm = kOwnFolder + kAboutUnit;

}  // namespace launcher
