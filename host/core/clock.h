// The host's clock: the real date and time of day, or fixed ones for a whole
// run (so that a run is repeatable).
#pragma once

#include <optional>
#include <string>

#include "host/core/value.h"

namespace host {

class Clock {
public:
    // Fixes what Time() and Today() give (each stays real unless fixed).
    void fix(TimeOfDay t) { fixedTime_ = t; }
    void fixDate(Date d) { fixedDate_ = d; }
    bool timeFixed() const { return fixedTime_.has_value(); }
    TimeOfDay Time() const;
    Date Today() const;

    // Parses "HH:MM:SS" (24-hour).
    static std::optional<TimeOfDay> parseTime(const std::string& text);
    // Parses "YYYY-MM-DD" (a real calendar day, years 1 to 9999).
    static std::optional<Date> parseDate(const std::string& text);

private:
    std::optional<TimeOfDay> fixedTime_;
    std::optional<Date> fixedDate_;
};

}  // namespace host
