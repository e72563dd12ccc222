// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The world the real programs run in, for the tests and the benchmark: a
// private /dev with consoles and the stand-in server, a program started on
// console 9 against it, and the events and lines that pass between them.
// What only they need of the two libraries is here: reading a child's
// output (child.cpp), what /proc tells of its work (proc.cpp), a private
// folder (scratch.cpp), the server's waits and whole sends (server.cpp).
// Unlike the libraries, it says what goes wrong, on standard error.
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

// child.cpp: a child whose output is read, a line at a time or whole.
struct Child {
    LauncherChild launched;
    std::string pending; // read from its output but not yet returned
};

// Starts the child, as launcher_start does, and says why it could not
// start it or run the program.
Child start_child(const Launch &launch);
int wait_exit(Child &child, int timeout_ms = 5000);
int stop_child(Child &child, int grace_ms = 5000);
void signal_child(const Child &child, int signal);

// The next line without its newline; "<timeout>" or "<end>" when none comes.
std::string read_line(Child &child, int timeout_ms = 5000);
// count lines, each with its newline.
std::string read_lines(Child &child, int count, int timeout_ms = 5000);
// The exact bytes that arrive until the child's output closes, with
// "<timeout>" after them if it does not.
std::string read_rest(Child &child, int timeout_ms = 5000);

// proc.cpp: what /proc tells of a process's work.
// Waits until the process waits for its input; false if it does not
// within timeout_ms.
bool wait_until_blocked(pid_t pid, int timeout_ms = 5000);
// The user and system CPU ticks the process has used so far, or -1.
long cpu_ticks(pid_t pid);
// The rest of the line that starts with name in /proc/PID/file, or "".
std::string proc_field(pid_t pid, const char *file, const char *name);
// The whole text of a file, or "".
std::string file_text(const std::string &path);

// scratch.cpp: a folder of this process's own, made with mkdtemp in TMPDIR
// or /tmp on first use and removed with all it holds when the process
// exits, after every child it started has been killed. The process exits
// if it cannot be made.
std::string private_folder();

// server.cpp: the stand-in side of one world: its listener, its terminal,
// its client.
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
// Waits up to timeout_ms for a client. Returns its connection, or -1. When
// give_up_fd is not -1, stops waiting as soon as it is readable, such as
// the pidfd of a client that has ended: then errno is ECANCELED.
int accept_connection(int listener, int timeout_ms, int give_up_fd);
// Accepts the program's connection and reads its request; gives up at once
// when the program ends instead.
bool accept_client(Server &server, const Child &program);
// Sends raw bytes, such as part of an event record, waiting for room while
// the client reads. False when patience gives up, or with errno EPIPE when
// the client has hung up.
bool send_bytes(int client, const void *bytes, std::size_t size,
                const StandinPatience &patience = {});
bool send_event(int client, const Gpm_Event &event, const StandinPatience &patience = {});
// Waits until the client has read all that was sent and, where waiting is
// given, waiting says of its process that it sleeps waiting for more.
// Returns false when patience gives up.
bool wait_until_read(int client, const StandinPatience &patience,
                     bool (*waiting)(pid_t client) = nullptr);

// harness.cpp: the programs in the world.
// The program with its arguments on console 9, as the tests start it.
Launch console_launch(const std::string &program, const std::vector<std::string> &args = {},
                      LaunchInput input = LaunchInput::console);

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
