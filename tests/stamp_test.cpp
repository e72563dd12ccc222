// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The stamp that starts every event line: the time, and the seconds since
// the previous event line.
#include <chrono>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using TimeStamp = InWorld;

bool start_tracklog(Watch &watch, const std::string &program = TRACKLOG,
                    const std::string &environment = "")
{
    Launch launch = launch_of(program);
    if (!environment.empty())
        launch.environment.push_back(environment);
    return start_watch(watch, launch);
}

Stamp next_stamp(Watch &watch)
{
    send_event(watch.server, motion_event(1, 1, 1, 1));
    const std::string line = read_line(watch.process);
    Stamp stamp;
    EXPECT_TRUE(parse_stamp(line, &stamp)) << line;
    return stamp;
}

void pause_for(std::chrono::milliseconds pause)
{
    std::this_thread::sleep_for(pause);
}

TEST_F(TimeStamp, ShowsTheTimeOfTheEvent)
{
    Watch watch;
    ASSERT_TRUE(start_tracklog(watch));
    const long long before = std::time(nullptr);
    const Stamp stamp = next_stamp(watch);
    const long long after = std::time(nullptr);
    EXPECT_GE(stamp.time, before);
    EXPECT_LE(stamp.time, after);
}

TEST_F(TimeStamp, FirstDeltaCountsFromTheEpoch)
{
    Watch watch;
    ASSERT_TRUE(start_tracklog(watch));
    const Stamp first = next_stamp(watch);
    EXPECT_EQ(first.delta, first.time);
}

TEST_F(TimeStamp, DeltaIsTheTimeSinceThePreviousLine)
{
    Watch watch;
    ASSERT_TRUE(start_tracklog(watch));
    Stamp previous = next_stamp(watch);
    for (int i = 0; i < 5; ++i) {
        pause_for(std::chrono::milliseconds(150));
        const Stamp stamp = next_stamp(watch);
        EXPECT_EQ(stamp.delta, stamp.time - previous.time);
        previous = stamp;
    }
}

TEST_F(TimeStamp, APauseOfTwoSecondsShows)
{
    Watch watch;
    ASSERT_TRUE(start_tracklog(watch));
    const Stamp first = next_stamp(watch);
    pause_for(std::chrono::milliseconds(2000));
    const Stamp second = next_stamp(watch);
    EXPECT_EQ(second.delta, second.time - first.time);
    EXPECT_GE(second.delta, 2);
    EXPECT_LE(second.delta, 3);
}

// The test build reads its clock from a list: beyond 32 bits from the
// start, then set back, then ahead by 2^31 seconds and more. A machine
// whose time_t has 32 bits keeps only the low 32 bits of each; the deltas
// are the same on every machine.
TEST_F(TimeStamp, DeltaIsNarrowedTo32BitsButTheTimeIsNot)
{
    Watch watch;
    ASSERT_TRUE(start_tracklog(watch, TRACKLOG_SET_CLOCK,
                               "TEST_CLOCK=4294967396,4294967336,6442450944,8589934592"));
    const struct {
        long long clock;
        const char *delta;
    } expected[] = {
        {4294967396, "100"},
        {4294967336, "-60"},
        {6442450944, "2147483608"},
        {8589934592, "-2147483648"},
    };
    for (const auto &row : expected) {
        send_event(watch.server, motion_event(1, 1, 1, 1));
        const auto time = static_cast<long long>(static_cast<time_t>(row.clock));
        EXPECT_EQ(read_line(watch.process), "[" + std::to_string(time) + "] delta: " + row.delta +
                                                "s: x= 1, y= 1, dx= 1, dy= 1");
    }
}

} // namespace
