// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The stamp that starts every event line: the time, and the seconds since
// the previous event line.
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using TimeStamp = InWorld;

// The shipped program reads the real clock.
TEST_F(TimeStamp, ShowsTheTimeTheLineIsWritten)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(TRACKLOG)));
    const long long before = std::time(nullptr);
    send_event(watch.server, motion_event(1, 1, 1, 1));
    const std::string line = read_line(watch.process);
    const long long after = std::time(nullptr);
    Stamp stamp;
    ASSERT_TRUE(parse_stamp(line, &stamp)) << line;
    EXPECT_GE(stamp.time, before);
    EXPECT_LE(stamp.time, after);
}

// The test build reads its clock from TEST_CLOCK, one time per line. A
// machine whose time_t has 32 bits keeps only the low 32 bits of each time;
// the deltas are the same on every machine.
TEST_F(TimeStamp, DeltaIsTheTimeSinceThePreviousLineNarrowedTo32Bits)
{
    struct Line {
        long long clock;
        const char *delta;
    };
    const struct {
        const char *story;
        std::vector<Line> lines;
    } runs[] = {
        {"the first delta counts from the epoch, then from the previous line",
         {{1796694307, "1796694307"}, {1796694307, "0"}, {1796694308, "1"}, {1796694310, "2"}}},
        {"from 2038 on, the first delta no longer equals the time", {{2200000000, "-2094967296"}}},
        {"beyond 32 bits from the start, then set back, then ahead by 2^31 seconds and more",
         {{4294967396, "100"},
          {4294967336, "-60"},
          {6442450944, "2147483608"},
          {8589934592, "-2147483648"}}},
    };
    for (const auto &run : runs) {
        std::string clock = "TEST_CLOCK=";
        for (const Line &line : run.lines)
            clock += std::to_string(line.clock) + ",";
        Launch launch = console_launch(TRACKLOG_SET_CLOCK);
        launch.environment.push_back(clock);
        Watch watch;
        ASSERT_TRUE(start_watch(watch, launch)) << run.story;
        for (const Line &line : run.lines) {
            send_event(watch.server, motion_event(1, 1, 1, 1));
            const auto time = static_cast<long long>(static_cast<time_t>(line.clock));
            EXPECT_EQ(read_line(watch.process), "[" + std::to_string(time) + "] delta: " +
                                                    line.delta + "s: x= 1, y= 1, dx= 1, dy= 1")
                << run.story;
        }
    }
}

} // namespace
