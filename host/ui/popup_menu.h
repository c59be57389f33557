// The host's popup menu: static lines, separators and items with ids.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host::ui {

class Desktop;

struct MenuItem {
    enum class Kind { Static, Separator, Item } kind = Kind::Item;
    std::string text;
    bool enabled = true;
    int id = 0;
};

class PopupMenu {
public:
    void Empty() { items_.clear(); }
    void AddStaticText(const std::string& text) { items_.push_back({MenuItem::Kind::Static, text, false, 0}); }
    void AddSeparator() { items_.push_back({MenuItem::Kind::Separator, "", false, 0}); }
    void AddText(const std::string& text, bool enabled, int id) {
        items_.push_back({MenuItem::Kind::Item, text, enabled, id});
    }
    const std::vector<MenuItem>& items() const { return items_; }
    // When set, a "/" in an item's text parts submenus ("Add/Text" is Text in
    // the Add submenu); the chosen text is the whole path.
    bool submenus = false;

    // Shows the menu at the pointer and gives the chosen item's text, or
    // none when it was dismissed. It dispatches no menu event itself. An
    // empty menu gives none at once (the desktop shows nothing to choose).
    std::optional<std::string> Show(Desktop& desktop) const;

private:
    std::vector<MenuItem> items_;
};

}  // namespace host::ui
