// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What each program asks the server for, and which console it names.
#include <climits>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using Subscription = InWorld;
using ConsoleNumber = InWorld;

StandinRequest request_of(const std::string &program, const std::vector<std::string> &args)
{
    Server server;
    EXPECT_TRUE(make_server(&server));
    Child process = start_child(console_launch(program, args));
    EXPECT_TRUE(accept_client(server, process));
    stop_child(process);
    return server.request;
}

int console_asked_for(const std::vector<std::string> &args)
{
    return request_of(PRESSLOG, args).console;
}

TEST_F(Subscription, PresslogAsksForPressesReleasesAndDrags)
{
    const StandinRequest request = request_of(PRESSLOG, {});
    EXPECT_EQ(request.event_mask, GPM_DRAG | GPM_DOWN | GPM_UP);
    EXPECT_EQ(request.default_mask, 0xfeff);
    EXPECT_EQ(request.min_mod, 0);
    EXPECT_EQ(request.max_mod, 0xffff);
    EXPECT_GT(request.pid, 0);
}

TEST_F(Subscription, TracklogAsksForPlainMotionOnly)
{
    const StandinRequest request = request_of(TRACKLOG, {});
    EXPECT_EQ(request.event_mask, GPM_MOVE);
    EXPECT_EQ(request.default_mask, 0xfeff);
    EXPECT_EQ(request.min_mod, 0);
    EXPECT_EQ(request.max_mod, 0xffff);
}

// A console number of 0 lets the library take the console from standard
// input, which is console 9 here; a negative one makes it ask for console 0.
TEST_F(ConsoleNumber, NoArgumentMeansTheConsoleOnStandardInput)
{
    EXPECT_EQ(console_asked_for({}), terminal_console);
}

TEST_F(ConsoleNumber, ALoneNumberIsPassedOn)
{
    EXPECT_EQ(console_asked_for({"3"}), 3);
    EXPECT_EQ(console_asked_for({" 5"}), 5);
    EXPECT_EQ(console_asked_for({"12abc"}), 12);
    EXPECT_EQ(console_asked_for({"012"}), 12); // decimal, never octal
    EXPECT_EQ(console_asked_for({"-1"}), 0);
}

TEST_F(ConsoleNumber, TextThatIsNoNumberMeansZero)
{
    EXPECT_EQ(console_asked_for({"abc"}), terminal_console);
    EXPECT_EQ(console_asked_for({""}), terminal_console);
}

TEST_F(ConsoleNumber, TwoArgumentsAreNotRead)
{
    EXPECT_EQ(console_asked_for({"3", "5"}), terminal_console);
}

// What the program writes when it does not connect, and its status.
std::string refusal_of(const std::vector<std::string> &args)
{
    Server server;
    EXPECT_TRUE(make_server(&server));
    Child process = start_child(console_launch(PRESSLOG, args));
    const std::string output = read_rest(process);
    return output + "status " + std::to_string(wait_exit(process));
}

constexpr const char *refused = "Cannot connect to gpm!\nstatus 1";

// strtol clamps to the machine's long first. Where long has 64 bits, 2^32 + 3
// keeps 3, and LONG_MAX keeps -1 as its low 32 bits; where it has 32 bits,
// both are LONG_MAX, 2147483647, which no console has.
TEST_F(ConsoleNumber, NumbersBeyondIntKeepTheirLow32Bits)
{
    if (LONG_MAX > INT_MAX) {
        EXPECT_EQ(console_asked_for({"4294967299"}), 3);
        EXPECT_EQ(console_asked_for({"99999999999999999999"}), 0);
    } else {
        EXPECT_EQ(refusal_of({"4294967299"}), refused);
        EXPECT_EQ(refusal_of({"99999999999999999999"}), refused);
    }
}

// libgpm would count the digits of the larger ones for ever.
TEST_F(ConsoleNumber, TenDigitsNameNoConsole)
{
    for (const char *number : {"1000000000", "1874919424", "2147483647"})
        EXPECT_EQ(refusal_of({number}), refused) << number;
}

} // namespace
