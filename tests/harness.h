// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Runs the real programs against the stand-in server, each test in a private
// /dev of its own, and reads what they write.
#ifndef TESTS_HARNESS_H
#define TESTS_HARNESS_H

#include <ctime>
#include <string>
#include <vector>

#include <sys/types.h>

#include <gpm.h>

#include "standin.h"

constexpr const char *presslog_legend =
    "\tp=pressed (0=release)\n\tl=left\n\tm=middle\n\tr=right\n";
constexpr int presslog_legend_lines = 4;

// The console number a request carries when the program found its console
// through its standard input.
constexpr int terminal_console = 9;

enum class Input { console_terminal, null, closed };
enum class Output { pipe, full, closed };

struct Launch {
    std::string program;
    std::vector<std::string> args;
    Input input = Input::console_terminal;
    Output output = Output::pipe;
    std::string term = "linux";
    int open_descriptors_up_to = 0;   // when above 2, 3 to this many are open
    std::string environment;          // one more NAME=value, for the seams
    std::vector<std::string> wrapper; // a command to run the program under
};

Launch launch_of(const std::string &program, const std::vector<std::string> &args = {},
                 Input input = Input::console_terminal);

struct Process {
    pid_t pid = -1;
    int output = -1;
    std::string pending;
};

// The stand-in side of one test: its world, its listener, its client.
struct Server {
    int listener = -1;
    int terminal = -1;
    int client = -1;
    StandinRequest request{};
};

// Enters a fresh world with console 9 on a pseudo-terminal, consoles 3, 5
// and 12 as files, and, when listening, the stand-in on /dev/gpmctl.
Server make_server(bool listening = true);
Process start(const Launch &launch);
// Accepts the program's connection and reads its request.
bool accept_client(Server &server);

// A program running against a stand-in of its own.
struct Watch {
    Server server;
    Process process;
};
// Makes a fresh server, starts the program and accepts its connection.
bool start_watch(Watch &watch, const Launch &launch);

Gpm_Event button_event(int type, int buttons, int clicks);
Gpm_Event motion_event(int x, int y, int dx, int dy);
void send_event(const Server &server, const Gpm_Event &event);

// Reads the next line without its newline; "<timeout>" or "<end>" when
// none comes.
std::string read_line(Process &process, int timeout_ms = 5000);
// Reads count lines, each with its newline.
std::string read_lines(Process &process, int count);
// Reads the exact bytes that arrive until the program's output closes.
std::string read_rest(Process &process, int timeout_ms = 5000);
// Waits for the program to exit; returns its status, or 128 + signal.
int wait_exit(Process &process, int timeout_ms = 5000);
// Ends the program as a user would, with SIGTERM, and reaps it.
void stop(Process &process);

// Waits until the program is blocked waiting for the server (or in a read
// when its wait fails). Returns false if it never gets there.
bool wait_until_blocked(pid_t pid);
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

std::string read_file(const std::string &path);

#endif
