// The host's modal boxes as Qt windows: information, question, popup menu.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "host/ui/popup_menu.h"

namespace host::qt {

// The texts of the question's buttons; "Ja" confirms.
inline constexpr const char* kYesText = "Ja";
inline constexpr const char* kNoText = "Nein";

// `detail`, when given, is the box's detailed text (the reason behind it).
void showInfo(QWidget* parent, const std::string& title, const std::string& text, const std::string& detail = "");
// "ja" or "nein"; closing the box answers "nein".
// With `cancel`, a third button "Abbrechen" gives "abbrechen" (so does Escape).
std::string askQuestion(QWidget* parent, const std::string& title, const std::string& text, bool cancel = false);
// At `at` (global pixels), else at the pointer; the chosen item's text, none
// when dismissed. An empty menu gives none without showing anything.
std::optional<std::string> showPopupMenu(QWidget* parent, const ui::PopupMenu& menu,
                                         std::optional<QPoint> at = std::nullopt);

}  // namespace host::qt
