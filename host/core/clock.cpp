// The host's clock: today's date and the time of day from the system, or the
// fixed ones a run was given, so that transcripts repeat exactly.
#include "host/core/clock.h"

#include <ctime>

namespace host {

namespace {

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

}  // namespace

// A fixed time is returned as it stands and never advances, while Today() tests its own field, so
// one can be fixed and the other stay real.
TimeOfDay Clock::Time() const {
    if (fixedTime_) return *fixedTime_;
    std::tm tm = localNow();
    // The C library may report second 60 for a leap second. It becomes 59, the highest second
    // parseTime accepts too.
    return TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec};
}

Date Clock::Today() const {
    if (fixedDate_) return *fixedDate_;
    std::tm tm = localNow();
    // The C library counts years from 1900 and months from 0: 124, 1, 29 becomes 2024-02-29.
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<TimeOfDay> Clock::parseTime(const std::string& text) {
    // H:MM:SS or HH:MM:SS, 00:00:00 to 23:59:59.
    auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::size_t h = text.find(':');
    if (h != 1 && h != 2) return std::nullopt;
    // The first colon's place fixes the whole length: "9:05:07" has h = 1, so 7 characters and the
    // second colon at index 4.
    if (text.size() != h + 6 || text[h + 3] != ':') return std::nullopt;
    // Checking every digit place first means std::stoi below gets only digits and cannot throw.
    // With a one-digit hour, 0 and h - 1 are the same place.
    for (std::size_t i : {std::size_t{0}, h - 1, h + 1, h + 2, h + 4, h + 5})
        if (!digit(i)) return std::nullopt;
    auto num = [&](std::size_t from, std::size_t n) { return std::stoi(text.substr(from, n)); };
    TimeOfDay t{num(0, h), num(h + 1, 2), num(h + 4, 2)};
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59) return std::nullopt;
    return t;
}

std::optional<Date> Clock::parseDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    Date d{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
    if (!isValidDate(d)) return std::nullopt;
    return d;
}

}  // namespace host
