// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Running gpm-standin as its users do, and what it says: for its tests.
#ifndef TESTS_STANDIN_RUN_H
#define TESTS_STANDIN_RUN_H

#include <string>
#include <vector>

#include "fixtures.h"

// The masks that presslog and tracklog ask for, as a note shows them.
constexpr const char *presslog_masks =
    "events 0x000e, default 0xfeff, modifiers 0x0000 to 0xffff, console 1";
constexpr const char *tracklog_masks =
    "events 0x0001, default 0xfeff, modifiers 0x0000 to 0xffff, console 1";

// A line of gpm-standin's on standard error.
std::string note(const std::string &text);
// The note of a program that connected with these masks.
std::string connected(const std::string &program, const std::string &masks = presslog_masks);
// The note of how the replay ended: "events: N, sent S, dropped D; " and
// how the command ended.
std::string counted(int events, int sent, int dropped, const std::string &ending);

// Runs the command, its standard input as given, and returns what it
// wrote, standard error merged with standard output, and its exit status.
// A signal is sent to it once it has written a line of an event.
std::string run(const std::vector<std::string> &argv, int signal = 0,
                LaunchInput input = LaunchInput::null);
// Runs gpm-standin with these arguments.
std::string run_standin(std::vector<std::string> arguments);

// A pseudo-terminal of the test's own: the test reads and types on its
// master; its own end, held open until the caller closes it, shows its
// modes and may be paused (Ctrl-S); path names it, for a launch.
struct TestTerminal {
    int master = -1;
    int terminal = -1;
    std::string path;
};

// raw, so that the lines come as they went and every key goes through as
// typed; or with the modes a new terminal has, cooked.
enum class TerminalModes { raw, as_new };

// Makes a terminal with these modes and, where rows and columns are given,
// of that size. False when it cannot be made.
bool open_terminal(TestTerminal *made, TerminalModes modes, unsigned short rows = 0,
                   unsigned short columns = 0);
// The launch's standard output is the terminal, and so is its standard
// input where it reads its console.
void launch_on(Launch *launch, const TestTerminal &terminal);
// Closes both its ends, where open.
void close_terminal(const TestTerminal &terminal);

// A file of this text in the test's private folder, under a name with a
// blank in it.
std::string session_file(const std::string &text, const std::string &name = "a session");
std::string repeated(const std::string &text, int times);

// The output with the stamps, which change from run to run, stripped.
std::string details(const std::string &output);
// What the output ends with: all of it, unless the expected text starts
// with "...".
std::string ending_of(const std::string &output, const std::string &expected);

// A command that runs tracklog, passes its first line on, and then does
// what it is told, to the program ($pid) or to itself ($$): the point where
// it does so is known, however fast each runs.
std::vector<std::string> after_first_line(const std::string &then);

#endif
