// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The launcher: starts a program on a console, in a PID namespace of its
// own where asked, and watches it: sees in /proc what it waits for, waits
// for it and stops it. gpm-standin, the tests and the benchmark share it;
// it knows nothing of the mouse server, and never prints or exits: a call
// that fails returns why.
//
// A child is signalled only through its pidfd, so that no other process
// can ever be hit. A pid is used only where it cannot have been reused, the
// process being an unreaped child of the caller: a child whose pidfd
// cannot be opened is killed at once, and the init of a PID namespace
// relays signals to the program it started.
//
// One job to a file: child.cpp starts, waits and stops (prepare.cpp makes
// what the child needs before the fork, spawn.cpp is what happens after
// it), proc.cpp reads /proc.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

#include <string>
#include <vector>

#include <sys/types.h>

enum class LaunchInput { console, null, closed, inherit };
enum class LaunchOutput { pipe, console, full, closed, inherit };
enum class LaunchErrors { inherit, to_output, closed };

struct Launch {
    // A program without a slash is looked up in the PATH of the
    // environment it gets, as a shell of that environment would.
    std::vector<std::string> argv;
    std::string console; // for LaunchInput::console and LaunchOutput::console
    LaunchInput input = LaunchInput::console;
    LaunchOutput output = LaunchOutput::pipe;
    LaunchErrors errors = LaunchErrors::inherit;
    std::string term = "linux";
    int open_descriptors_up_to = 0;       // when above 2, 3 to this many are open
    std::vector<std::string> environment; // NAME=value, set for the child alone
    // The program leads a session of its own, whose controlling terminal is
    // the console: /dev/tty is the console, and what is typed there (Ctrl-C)
    // signals the program's foreground job, not the caller.
    bool own_session = false;
    // The program runs in a PID namespace of its own, under an init that
    // the child starts there. SIGTERM and SIGINT to the child reach the
    // program (with SIGCONT, so that a stopped program takes them), and the
    // child ends with its status, 128 + the signal when a signal ended it.
    // Then the kernel ends every process the program left, and so it does a
    // moment after the child is killed, or after this process dies.
    bool own_pid_namespace = false;
};

// Whatever the caller ignores or blocks, the program starts with every
// signal at its default and none blocked, as from a shell.
struct LauncherChild {
    pid_t pid = -1;
    int pidfd = -1;  // readable once the child has ended
    int output = -1; // its standard output, with LaunchOutput::pipe
};

// Starts the child and returns once the program runs, or has failed to.
// pid is -1, with why, when no child can be started. A child that cannot
// set itself up exits 126, or 127 when the program is not found: why then
// says so, and the child is there to be waited for.
LauncherChild launcher_start(const Launch &launch, std::string *why);

// Waits up to timeout_ms (-1: for ever) for the child to end, then reaps
// it. Returns its exit status, 128 + the signal that ended it, or -1 when
// it still runs.
int launcher_wait_exit(LauncherChild &child, int timeout_ms = 5000);
// SIGTERM, as a user would stop it, then SIGKILL if it is still running
// after grace_ms. Returns what launcher_wait_exit does, and 128 + SIGKILL
// when it had to be killed.
int launcher_stop(LauncherChild &child, int grace_ms = 5000);
// SIGKILL, and the child is reaped.
void launcher_kill(LauncherChild &child);
// Sends the signal through the child's pidfd.
void launcher_signal(const LauncherChild &child, int signal);
// Kills and reaps every child of this process's not reaped yet, such as
// those a failed test leaves: nothing it started may outlive it.
void launcher_kill_unreaped();

// Whether the process sleeps waiting for its input: in select or poll, in
// the read that follows when its wait fails at once, or in a read of a
// terminal.
bool launcher_waits_for_input(pid_t pid);
// Whether it sleeps writing, to a pipe or a terminal that its reader has
// not emptied or has stopped (Ctrl-S): held back by a reader slower than
// itself.
bool launcher_waits_to_write(pid_t pid);
// The program's name as the kernel keeps it (at most 15 bytes, raw), or ""
// when it cannot be told.
std::string launcher_program_name(pid_t pid);

#endif
