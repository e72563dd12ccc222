// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What the programs print: the legend and the exact event lines.
#include <cstdio>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using Legend = InWorld;
using ButtonLines = InWorld;
using MotionLines = InWorld;
using EventLines = InWorld;

// Starts the program and reads past presslog's legend.
void start_past_legend(Watch &watch, const std::string &program)
{
    // start_watch makes a fresh server, starts the program and accepts its connection. An ASSERT
    // failing here leaves only this helper, so each test wraps the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(start_watch(watch, console_launch(program)));
    // Only presslog writes a legend. Tracklog's first line is already an event line, so nothing is
    // read for it.
    if (program == PRESSLOG) {
        ASSERT_EQ(read_lines(watch.process, presslog_legend_lines), presslog_legend);
    }
}

// Sends the event and returns what its line says after the stamp.
std::string detail_of(Watch &watch, const Gpm_Event &event)
{
    send_event(watch.server, event);
    Stamp stamp;
    const std::string line = read_line(watch.process);
    // A timeout marker or a line of another shape fails parse_stamp; returning it with a prefix
    // makes the failing expectation show what came instead. For "[5] delta: 0s: p=4, ..." the
    // result is ": p=4, ...".
    return parse_stamp(line, &stamp) ? stamp.detail : "not an event line: " + line;
}

TEST_F(Legend, IsWrittenOnceBeforeTheFirstEvent)
{
    Watch watch;
    ASSERT_NO_FATAL_FAILURE(start_past_legend(watch, PRESSLOG));
    // Flags print as their own bit values: GPM_DOWN shows as p=4 and GPM_B_LEFT as l=4, not as 1.
    EXPECT_EQ(detail_of(watch, button_event(GPM_DOWN, GPM_B_LEFT, 0)),
              ": p=4, l=4, m=0, r=0, clicks=0");
    EXPECT_EQ(detail_of(watch, button_event(GPM_UP, GPM_B_LEFT, 1)),
              ": p=0, l=4, m=0, r=0, clicks=1");
    // After SIGTERM nothing more may come: no second legend and no stray line.
    stop_child(watch.process);
    EXPECT_EQ(read_rest(watch.process), "");
}

TEST_F(Legend, TracklogHasNone)
{
    Watch watch;
    ASSERT_NO_FATAL_FAILURE(start_past_legend(watch, TRACKLOG));
    // Nothing was read past for tracklog, so a legend here would make parse_stamp fail on the
    // first line.
    EXPECT_EQ(detail_of(watch, motion_event(1, 2, 3, 4)), ": x= 1, y= 2, dx= 3, dy= 4");
}

TEST_F(ButtonLines, ShowThePressFlagAndTheButtonBitsAsThemselves)
{
    Watch watch;
    ASSERT_NO_FATAL_FAILURE(start_past_legend(watch, PRESSLOG));
    // GPM_SINGLE alongside the press flag leaves p unchanged; only the GPM_DOWN bit counts.
    EXPECT_EQ(detail_of(watch, button_event(GPM_DOWN | GPM_SINGLE, GPM_B_LEFT, 0)),
              ": p=4, l=4, m=0, r=0, clicks=0");
    EXPECT_EQ(detail_of(watch, button_event(GPM_UP | GPM_SINGLE, GPM_B_LEFT, 0)),
              ": p=0, l=4, m=0, r=0, clicks=0");
    EXPECT_EQ(detail_of(watch, button_event(GPM_DOWN, GPM_B_LEFT | GPM_B_MIDDLE | GPM_B_RIGHT, 2)),
              ": p=4, l=4, m=2, r=1, clicks=2");
    // A drag is not a press, so p is 0 even with a button held.
    EXPECT_EQ(detail_of(watch, button_event(GPM_DRAG | GPM_MFLAG, GPM_B_MIDDLE, 0)),
              ": p=0, l=0, m=2, r=0, clicks=0");
    EXPECT_EQ(detail_of(watch, button_event(GPM_UP, GPM_B_RIGHT, 0)),
              ": p=0, l=0, m=0, r=1, clicks=0");
}

TEST_F(ButtonLines, IgnoreButtonsBeyondTheThree)
{
    Watch watch;
    ASSERT_NO_FATAL_FAILURE(start_past_legend(watch, PRESSLOG));
    // Only the left, middle and right bits are shown; the fourth, wheel and top bits give all
    // zeros, and 0xff keeps just the three.
    EXPECT_EQ(
        detail_of(watch, button_event(GPM_DOWN, GPM_B_FOURTH | GPM_B_UP | GPM_B_DOWN | 0x80, 0)),
        ": p=4, l=0, m=0, r=0, clicks=0");
    EXPECT_EQ(detail_of(watch, button_event(GPM_DOWN, 0xff, 0)), ": p=4, l=4, m=2, r=1, clicks=0");
}

TEST_F(ButtonLines, ShowAnyClickCountWithItsSign)
{
    Watch watch;
    ASSERT_NO_FATAL_FAILURE(start_past_legend(watch, PRESSLOG));
    EXPECT_EQ(detail_of(watch, button_event(GPM_DOWN, 0, -1)), ": p=4, l=0, m=0, r=0, clicks=-1");
    EXPECT_EQ(detail_of(watch, button_event(GPM_DOWN, 0, 2147483647)),
              ": p=4, l=0, m=0, r=0, clicks=2147483647");
    // Written as -2147483647 - 1 because 2147483648 does not fit an int literal; the line must
    // show INT_MIN in full.
    EXPECT_EQ(detail_of(watch, button_event(GPM_DOWN, 0, -2147483647 - 1)),
              ": p=4, l=0, m=0, r=0, clicks=-2147483648");
}

TEST_F(MotionLines, PadToTwoCharactersAndGrowBeyond)
{
    Watch watch;
    ASSERT_NO_FATAL_FAILURE(start_past_legend(watch, TRACKLOG));
    // Each number is padded to two characters: 10 stays "10", 4 becomes " 4".
    EXPECT_EQ(detail_of(watch, motion_event(10, 4, 1, 0)), ": x=10, y= 4, dx= 1, dy= 0");
    EXPECT_EQ(detail_of(watch, motion_event(0, 123, -3, -12)), ": x= 0, y=123, dx=-3, dy=-12");
    // The short extremes are wider than two characters and are printed whole, never cut.
    EXPECT_EQ(detail_of(watch, motion_event(-32768, 32767, -32768, 32767)),
              ": x=-32768, y=32767, dx=-32768, dy=32767");
}

TEST_F(EventLines, AreStampedAndComplete)
{
    Watch watch;
    ASSERT_NO_FATAL_FAILURE(start_past_legend(watch, TRACKLOG));
    send_event(watch.server, motion_event(7, 8, 0, -1));
    const std::string line = read_line(watch.process);
    Stamp stamp;
    ASSERT_TRUE(parse_stamp(line, &stamp)) << line;
    char expected[128];
    // The expected line takes the time and delta from the line itself, so the comparison checks
    // every other byte exactly, including the "s" after the delta and nothing after dy; 128 bytes
    // hold the longest such line.
    std::snprintf(expected, sizeof expected, "[%lld] delta: %llds: x= 7, y= 8, dx= 0, dy=-1",
                  stamp.time, stamp.delta);
    EXPECT_EQ(line, expected);
}

} // namespace
