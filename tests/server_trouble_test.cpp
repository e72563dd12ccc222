// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What the programs do when the server is missing, misbehaves or goes away.
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using NoServer = InWorld;
using ShortRecord = InWorld;
using RepeatedFailures = InWorld;
using FailingWait = InWorld;
using HangUp = InWorld;
using ManyOpenDescriptors = InWorld;

constexpr int give_up_after = 10;
constexpr const char *failed_read = "Gpm_GetEvent failed";

// Sends a record cut short, which the library fails to read.
std::string after_short_record(Watch &watch)
{
    const Gpm_Event event = button_event(GPM_DOWN, GPM_B_LEFT, 1);
    EXPECT_TRUE(send_bytes(watch.server.client, &event, 10));
    return read_line(watch.process);
}

std::string after_event(Watch &watch)
{
    send_event(watch.server, motion_event(4, 2, 1, 0));
    Stamp stamp;
    const std::string line = read_line(watch.process);
    return parse_stamp(line, &stamp) ? stamp.detail : line;
}

TEST_F(NoServer, SaysSoAndFails)
{
    Server server;
    ASSERT_TRUE(make_server(&server, false));
    for (const char *program : {PRESSLOG, TRACKLOG}) {
        Child process = start_child(console_launch(program));
        EXPECT_EQ(read_rest(process), "Cannot connect to gpm!\n") << program;
        EXPECT_EQ(wait_exit(process), 1) << program;
    }
}

// The test build's clock reads 1000 for the first line and 1003 for the
// next: the failure between them, whenever it comes, must not count as a
// line, nor read the clock, so the next delta still counts from the first.
TEST_F(ShortRecord, IsReportedAndTheProgramGoesOn)
{
    Launch launch = console_launch(TRACKLOG_SET_CLOCK);
    launch.environment.emplace_back("TEST_CLOCK=1000,1003,1010");
    Watch watch;
    ASSERT_TRUE(start_watch(watch, launch));
    send_event(watch.server, motion_event(1, 1, 0, 0));
    EXPECT_EQ(read_line(watch.process), "[1000] delta: 1000s: x= 1, y= 1, dx= 0, dy= 0");
    EXPECT_EQ(after_short_record(watch), failed_read);
    send_event(watch.server, motion_event(2, 2, 1, 1));
    EXPECT_EQ(read_line(watch.process), "[1003] delta: 3s: x= 2, y= 2, dx= 1, dy= 1");
}

// Fails reads until the program gives up.
void expect_giving_up(Watch &watch)
{
    for (int i = 0; i < give_up_after; ++i)
        ASSERT_EQ(after_short_record(watch), failed_read) << i;
    EXPECT_EQ(read_rest(watch.process), "Giving up after 10 failed reads\n");
    EXPECT_EQ(wait_exit(watch.process), 1);
}

TEST_F(RepeatedFailures, EndTheProgramInsteadOfFlooding)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(TRACKLOG)));
    expect_giving_up(watch);
}

TEST_F(RepeatedFailures, CountOnlyWithNoEventBetweenThem)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(TRACKLOG)));
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i < give_up_after; ++i)
            ASSERT_EQ(after_short_record(watch), failed_read);
        EXPECT_EQ(after_event(watch), ": x= 4, y= 2, dx= 1, dy= 0");
    }
    EXPECT_TRUE(stays_idle(watch.server, watch.process.launched.pid));
    stop_child(watch.process);
    EXPECT_EQ(read_rest(watch.process), "");
}

// The test build's wait always fails at once, as no real one can be made to.
TEST_F(FailingWait, FallsBackOnTheReadAndStillGivesUp)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(TRACKLOG_FAILING_WAIT)));
    EXPECT_EQ(after_event(watch), ": x= 4, y= 2, dx= 1, dy= 0");
    EXPECT_EQ(after_event(watch), ": x= 4, y= 2, dx= 1, dy= 0");
    // Between events it sleeps in the read, never spins.
    EXPECT_TRUE(stays_idle(watch.server, watch.process.launched.pid));
    expect_giving_up(watch);
}

TEST_F(HangUp, EndsTheProgramWithALine)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(TRACKLOG)));
    EXPECT_EQ(after_event(watch), ": x= 4, y= 2, dx= 1, dy= 0");
    close(watch.server.client);
    EXPECT_EQ(read_rest(watch.process), std::string(failed_read) + "\nConnection to gpm lost\n");
    EXPECT_EQ(wait_exit(watch.process), 1);
}

TEST_F(HangUp, BeforeAnyEvent)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(PRESSLOG, {"3"}, LaunchInput::null)));
    close(watch.server.client);
    EXPECT_EQ(read_rest(watch.process),
              std::string(presslog_legend) + failed_read + "\nConnection to gpm lost\n");
    EXPECT_EQ(wait_exit(watch.process), 1);
}

// The server restarts between the program's connect and its request: the
// request is held back, here by strace, until the server has hung up.
TEST_F(HangUp, WhileConnecting)
{
    if (std::string(STRACE).empty())
        GTEST_SKIP() << "strace is not installed";
    for (const char *program : {PRESSLOG, TRACKLOG}) {
        Server server;
        ASSERT_TRUE(make_server(&server));
        Launch launch = console_launch(program);
        launch.argv.insert(launch.argv.begin(),
                           {STRACE, "-f", "-o", "/dev/null", "-e", "trace=write", "-e",
                            "inject=write:delay_enter=500000:when=1"});
        // The leak checker cannot work under a tracer.
        launch.environment.emplace_back("ASAN_OPTIONS=halt_on_error=1:exitcode=86:detect_leaks=0");
        Child process = start_child(launch);
        server.client = accept_connection(server.listener, 20000, process.launched.pidfd);
        ASSERT_GE(server.client, 0);
        close(server.client);
        EXPECT_EQ(read_rest(process), "Cannot connect to gpm!\n") << program;
        EXPECT_EQ(wait_exit(process), 1) << program;
    }
}

// A select set holds descriptors below 1024 only; the library keeps one
// more open than the connection, which takes the lowest one free.
TEST_F(ManyOpenDescriptors, EndTheProgramInsteadOfOverrunningTheSet)
{
    const struct {
        int open_up_to;
        const char *refusal; // none where the connection fits
    } cases[] = {
        {1021, nullptr}, // the connection is 1023, the last that fits
        {1022, "Cannot wait on gpm: descriptor 1024 is too large\n"},
        {1099, "Cannot wait on gpm: descriptor 1101 is too large\n"},
    };
    for (const auto &row : cases) {
        Launch launch = console_launch(TRACKLOG);
        launch.open_descriptors_up_to = row.open_up_to;
        Watch watch;
        ASSERT_TRUE(start_watch(watch, launch));
        if (row.refusal == nullptr) {
            EXPECT_EQ(after_event(watch), ": x= 4, y= 2, dx= 1, dy= 0");
            stop_child(watch.process);
            continue;
        }
        EXPECT_EQ(read_rest(watch.process), row.refusal);
        EXPECT_EQ(wait_exit(watch.process), 1);
    }
}

} // namespace
