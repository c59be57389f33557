// The host's clock: the real time of day, or a fixed one for a whole run.
#pragma once

#include <optional>
#include <string>

#include "host/core/value.h"

namespace host {

class Clock {
public:
    // Fixes what Time() and Today() give (Today stays real unless given).
    void fix(TimeOfDay t) { fixedTime_ = t; }
    TimeOfDay Time() const;
    Date Today() const;

    // Parses "HH:MM:SS" (24-hour).
    static std::optional<TimeOfDay> parseTime(const std::string& text);

private:
    std::optional<TimeOfDay> fixedTime_;
};

}  // namespace host
