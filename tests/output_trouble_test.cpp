// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Where the output goes, and what the terminal and signals do to it.
#include <algorithm>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using Pipe = InWorld;
using Terminal = InWorld;
using Signals = InWorld;
using ClosedOutput = InWorld;
using ClosedInput = InWorld;
// An emulator that the kernel starts for a program holds its file open
// in the lowest free descriptor: a closed one is not closed for long.
class ClosedDescriptors : public Native {
protected:
    ClosedDescriptors() : Native("a closed standard descriptor holds the program's own file")
    {
    }
};
using FullDevice = InWorld;

TEST_F(Pipe, EachLineArrivesAsSoonAsItIsComplete)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(PRESSLOG)));
    EXPECT_EQ(read_lines(watch.process, presslog_legend_lines), presslog_legend);
    for (int clicks = 0; clicks < 3; ++clicks) {
        send_event(watch.server, button_event(GPM_DOWN, GPM_B_RIGHT, clicks));
        Stamp stamp;
        ASSERT_TRUE(parse_stamp(read_line(watch.process), &stamp));
        EXPECT_EQ(stamp.detail, ": p=4, l=0, m=0, r=1, clicks=" + std::to_string(clicks));
    }
}

TEST_F(Pipe, NoLineIsLostWhenASignalEndsTheProgram)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(TRACKLOG)));
    for (int x = 0; x < 3; ++x)
        send_event(watch.server, motion_event(x, 0, 1, 0));
    ASSERT_TRUE(stays_idle(watch.server, watch.process.launched.pid));
    signal_child(watch.process, SIGTERM);
    EXPECT_EQ(wait_exit(watch.process), 128 + SIGTERM);
    const std::string rest = read_rest(watch.process);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 3) << rest;
    EXPECT_NE(rest.find("x= 2, y= 0, dx= 1, dy= 0\n"), std::string::npos) << rest;
}

// A reader that goes away ends the program at its next line, as it ends
// any filter.
TEST_F(Pipe, AReaderThatGoesAwayEndsTheProgram)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(TRACKLOG)));
    close(watch.process.launched.output);
    send_event(watch.server, motion_event(1, 1, 0, 0));
    EXPECT_EQ(wait_exit(watch.process), 128 + SIGPIPE);
}

TEST_F(Terminal, AnEmulatorIsRefusedAndLeftAsItWas)
{
    Server server;
    ASSERT_TRUE(make_server(&server));
    for (const char *program : {PRESSLOG, TRACKLOG}) {
        Launch launch = console_launch(program);
        launch.term = program == std::string(PRESSLOG) ? "xterm" : "xterm-256color";
        Child process = start_child(launch);
        // Mouse reporting is switched on by the library, then off again.
        EXPECT_EQ(read_rest(process), "\x1b[?1001s\x1b[?1000h\x1b[?1000l\x1b[?1001r"
                                      "I must be run on the console\n")
            << program;
        EXPECT_EQ(wait_exit(process), 1);
    }
}

TEST_F(Signals, WindowChangesLeaveNoTrace)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(TRACKLOG)));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(wait_until_blocked(watch.process.launched.pid));
        signal_child(watch.process, SIGWINCH);
    }
    send_event(watch.server, motion_event(9, 9, 0, 0));
    Stamp stamp;
    ASSERT_TRUE(parse_stamp(read_line(watch.process), &stamp));
    EXPECT_EQ(stamp.detail, ": x= 9, y= 9, dx= 0, dy= 0");
    stop_child(watch.process);
    EXPECT_EQ(read_rest(watch.process), "");
}

bool nothing_arrives(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, 300) == 0;
}

// With standard descriptors closed, the library's own descriptors would
// take their places, and the lines would go to the server or the console.
void expect_lines_go_nowhere(const Launch &launch)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, launch));
    for (int i = 0; i < 20; ++i)
        send_event(watch.server, button_event(GPM_DOWN, GPM_B_LEFT, i));
    EXPECT_TRUE(stays_idle(watch.server, watch.process.launched.pid));
    EXPECT_TRUE(nothing_arrives(watch.server.client));
    EXPECT_TRUE(nothing_arrives(watch.server.terminal));
}

TEST_F(ClosedOutput, NothingReachesTheServer)
{
    Launch launch = console_launch(PRESSLOG, {"3"}, LaunchInput::closed);
    launch.output = LaunchOutput::closed;
    expect_lines_go_nowhere(launch);
}

TEST_F(ClosedOutput, NothingReachesTheConsole)
{
    Launch launch = console_launch(PRESSLOG);
    launch.output = LaunchOutput::closed;
    expect_lines_go_nowhere(launch);
}

TEST_F(ClosedInput, TheConsoleNumberStillWorks)
{
    Watch watch;
    ASSERT_TRUE(start_watch(watch, console_launch(PRESSLOG, {"3"}, LaunchInput::closed)));
    EXPECT_EQ(watch.server.request.console, 3);
    send_event(watch.server, button_event(GPM_UP, 0, 0));
    EXPECT_TRUE(stays_idle(watch.server, watch.process.launched.pid));
    stop_child(watch.process);
    const std::string rest = read_rest(watch.process);
    EXPECT_EQ(rest.substr(0, std::strlen(presslog_legend)), presslog_legend);
    EXPECT_NE(rest.find("s: p=0, l=0, m=0, r=0, clicks=0\n"), std::string::npos) << rest;
}

// Whichever standard descriptor is closed at start holds /dev/null once the
// program runs, so that none is left for the library's own.
TEST_F(ClosedDescriptors, AreFilledWithDevNull)
{
    const struct {
        LaunchInput input;
        LaunchOutput output;
        LaunchErrors errors;
        int fd;
    } cases[] = {
        {LaunchInput::closed, LaunchOutput::pipe, LaunchErrors::inherit, 0},
        {LaunchInput::console, LaunchOutput::closed, LaunchErrors::inherit, 1},
        {LaunchInput::console, LaunchOutput::pipe, LaunchErrors::closed, 2},
    };
    for (const auto &row : cases) {
        Launch launch = console_launch(PRESSLOG, {"3"}, row.input);
        launch.output = row.output;
        launch.errors = row.errors;
        Watch watch;
        ASSERT_TRUE(start_watch(watch, launch));
        const std::string fd =
            "/proc/" + std::to_string(watch.process.launched.pid) + "/fd/" + std::to_string(row.fd);
        char target[64] = "";
        EXPECT_GT(readlink(fd.c_str(), target, sizeof target - 1), 0) << fd;
        EXPECT_STREQ(target, "/dev/null") << fd;
        stop_child(watch.process);
    }
}

// The program gets an empty /dev in a mount namespace of its own: removing
// /dev/null from the one of this process would take it from later tests.
TEST_F(ClosedDescriptors, WithoutDevNullTheProgramSaysWhy)
{
    Server server;
    ASSERT_TRUE(make_server(&server));
    Launch launch = console_launch(PRESSLOG, {"3"}, LaunchInput::closed);
    launch.argv.insert(launch.argv.begin(), {"unshare", "--mount", "sh", "-c",
                                             "mount -t tmpfs empty /dev && exec \"$0\" \"$@\""});
    Child process = start_child(launch);
    EXPECT_EQ(read_rest(process),
              "Cannot open /dev/null for closed descriptor 0: No such file or directory\n");
    EXPECT_EQ(wait_exit(process), 1);
}

TEST_F(FullDevice, FailedWritesChangeNothingAndCostNothing)
{
    Launch launch = console_launch(PRESSLOG);
    launch.output = LaunchOutput::full;
    Watch watch;
    ASSERT_TRUE(start_watch(watch, launch));
    for (int i = 0; i < 100; ++i)
        send_event(watch.server, button_event(GPM_DOWN, GPM_B_LEFT, i));
    EXPECT_TRUE(stays_idle(watch.server, watch.process.launched.pid));
    send_event(watch.server, button_event(GPM_UP, GPM_B_LEFT, 0));
    EXPECT_TRUE(stays_idle(watch.server, watch.process.launched.pid));
    stop_child(watch.process);
}

} // namespace
