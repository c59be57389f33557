// A desktop nobody looks at, for the tests, benchmarks and fuzz targets
// that drive a runtime without a window: it shows nothing, chooses nothing
// from a menu, runs no loop, and gives every question the same answer (by
// default the one that changes nothing: "nein", and "abbrechen" where the
// question offers to cancel).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/ui/desktop.h"

class QuietDesktop : public host::ui::Desktop {
public:
    explicit QuietDesktop(std::string answer = "nein", std::string answerWithCancel = "abbrechen")
        : answer_(std::move(answer)), answerWithCancel_(std::move(answerWithCancel)) {}

    void msgInfo(const std::string&, const std::string&) override {}
    std::string msgQuestion(const std::string&, const std::string&) override { return answer_; }
    std::string msgQuestionCancel(const std::string&, const std::string&) override { return answerWithCancel_; }
    std::optional<std::string> popupMenu(const host::ui::PopupMenu&) override { return std::nullopt; }
    void windowOpened(host::ui::Form&) override {}
    void windowClosed(host::ui::Form&) override {}
    void runUntil(const std::function<bool()>&) override {}
    void traceLine(const std::string&) override {}
    void operationDone(const std::string&, const std::string&, const std::string&, const std::string&) override {}

private:
    std::string answer_, answerWithCancel_;
};
