// The host's popup menu as programs build it: static lines, separators and
// items with ids, shown by the desktop.
#include "host/ui/popup_menu.h"

#include "host/ui/desktop.h"

namespace host::ui {

std::optional<std::string> PopupMenu::Show(Desktop& desktop) const {
    return desktop.popupMenu(*this);
}

}  // namespace host::ui
