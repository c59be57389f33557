/*
 * Checks the clock and the tracer, each on its own fresh object. The clock is tested with a fixed
 * time, with the real time, and through its parser, which gives no value for malformed text. The
 * tracer's lines and its switching on are caught by callbacks set before it is first used.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/core/clock.h"
#include "host/core/tracer.h"

namespace host {
namespace {

TEST(Clock, FixedTime) {
    Clock c;
    c.fix(TimeOfDay{9, 5, 7});
    EXPECT_EQ(c.Time(), (TimeOfDay{9, 5, 7}));
    // Only a time of day was fixed, so the date is held to plausible ranges instead of one value.
    Date d = c.Today();
    EXPECT_GE(d.year, 2000);
    EXPECT_GE(d.month, 1);
    EXPECT_LE(d.month, 12);
}

TEST(Clock, RealTimeIsATimeOfDay) {
    TimeOfDay t = Clock().Time();
    EXPECT_GE(t.hours, 0);
    EXPECT_LE(t.hours, 23);
    EXPECT_LE(t.seconds, 59);
}

TEST(Clock, ParseTime) {
    EXPECT_EQ(Clock::parseTime("09:05:07"), (TimeOfDay{9, 5, 7}));
    EXPECT_EQ(Clock::parseTime("9:05:07"), (TimeOfDay{9, 5, 7}));
    EXPECT_EQ(Clock::parseTime("23:59:59"), (TimeOfDay{23, 59, 59}));
    // The hour may have one digit, but minutes and seconds need two; a trailing blank is refused
    // as well.
    for (const char* bad : {"", "24:00:00", "12:60:00", "12:00:60", "12:00", "12:0:00", "a2:00:00", "12:00:00 ",
                            "123:00:00", "-1:00:00"})
        EXPECT_EQ(Clock::parseTime(bad), std::nullopt) << bad;
}

TEST(Tracer, LinesGoToTheSinkOnceOn) {
    Tracer t;
    std::vector<std::string> lines;
    int shown = 0;
    t.setSink([&](const std::string& l) { lines.push_back(l); });
    t.setOnSwitched([&] { ++shown; });
    EXPECT_FALSE(t.isOn());
    // A line written before the tracer is on is dropped, not kept for later: it is absent from the
    // lines compared below.
    EXPECT_FALSE(t.TracerWrite("before"));
    t.TracerOn();
    t.TracerOn();
    EXPECT_TRUE(t.isOn());
    EXPECT_TRUE(t.TracerWrite("09:05:07 Methode Open betreten"));
    EXPECT_EQ(lines, std::vector<std::string>{"09:05:07 Methode Open betreten"});
    // Two TracerOn calls count as one switch, which matters because TraceOutput calls TracerOn
    // before every line.
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace host
