// A desktop for the fuzz targets that drive a runtime: it answers no
// question, chooses nothing, shows nothing and runs no loop.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/ui/desktop.h"

namespace fuzzing {

class NullDesktop : public host::ui::Desktop {
public:
    void msgInfo(const std::string&, const std::string&) override {}
    std::string msgQuestion(const std::string&, const std::string&) override { return "ja"; }
    std::string msgQuestionCancel(const std::string&, const std::string&) override { return "nein"; }
    std::optional<std::string> popupMenu(const host::ui::PopupMenu&) override { return std::nullopt; }
    void windowOpened(host::ui::Form&) override {}
    void windowClosed(host::ui::Form&) override {}
    void runUntil(const std::function<bool()>&) override {}
    void traceLine(const std::string&) override {}
    void operationDone(const std::string&, const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace fuzzing
