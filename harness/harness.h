// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The world the real programs run in, for the tests and the benchmark: a
// private /dev with consoles and the stand-in server, a program started on
// console 9 against it, and the events and lines that pass between them.
#ifndef HARNESS_HARNESS_H
#define HARNESS_HARNESS_H

#include <string>
#include <vector>

#include <gpm.h>

#include "launcher.h"
#include "standin.h"

constexpr const char *presslog_legend =
    "\tp=pressed (0=release)\n\tl=left\n\tm=middle\n\tr=right\n";
constexpr int presslog_legend_lines = 4;

// The console number a request carries when the program found its console
// through its standard input.
constexpr int terminal_console = 9;

// The program with its arguments on console 9, as the tests start it.
Launch launch_of(const std::string &program, const std::vector<std::string> &args = {},
                 Input input = Input::console);

// The stand-in side of one world: its listener, its terminal, its client.
struct Server {
    int listener = -1;
    int terminal = -1;
    int client = -1;
    StandinRequest request{};
};

// Enters a fresh world with console 9 on a pseudo-terminal, consoles 3, 5
// and 12 as files, and, when listening, the stand-in on /dev/gpmctl. False,
// after saying why, when it cannot; then nothing has been made.
bool make_server(Server *server, bool listening = true);
// Accepts the program's connection and reads its request; gives up at once
// when the program ends instead.
bool accept_client(Server &server, const Child &program);

// A program running against a stand-in of its own.
struct Watch {
    Server server;
    Child process;
};
// Makes a fresh server, starts the program and accepts its connection.
bool start_watch(Watch &watch, const Launch &launch);

Gpm_Event button_event(int type, int buttons, int clicks);
Gpm_Event motion_event(int x, int y, int dx, int dy);

// True when the program, having read all the server sent, sleeps: it uses
// no CPU and makes no reads or writes for a while.
bool stays_idle(const Server &server, pid_t pid);

struct Stamp {
    long long time = 0;
    long long delta = 0;
    std::string detail;
};
// Splits "[T] delta: Ds: detail"; false when the line has another shape.
bool parse_stamp(const std::string &line, Stamp *stamp);

#endif
