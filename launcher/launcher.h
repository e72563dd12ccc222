// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The launcher: starts a program on a console, in a PID namespace of its
// own where asked, and watches it: reads its output, sees in /proc what it
// waits for, waits for it and stops it. The tests, the benchmark and
// gpm-standin share it; it knows nothing of the mouse server.
//
// A child is signalled only through its pidfd, so that no other process
// can ever be hit. A pid is used only where it cannot have been reused, the
// process being an unreaped child of the caller: a child whose pidfd
// cannot be opened is killed at once, and the init of a PID namespace
// relays signals to the program it started. What is still running or kept
// when this process exits is stopped and removed. Messages name the
// program that uses the launcher, as <err.h> writes them.
//
// One job to a file: child.cpp starts, waits and stops (spawn.cpp is what
// happens around the fork), output.cpp reads the output, proc.cpp reads
// /proc, scratch.cpp keeps the private folder.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

#include <string>
#include <vector>

#include <sys/types.h>

enum class Input { console, null, closed, inherit };
enum class Output { pipe, console, full, closed, inherit };
enum class Errors { inherit, to_output, closed };

struct Launch {
    // A program without a slash is looked up in the PATH of the
    // environment it gets, as a shell of that environment would.
    std::vector<std::string> argv;
    std::string console; // for Input::console and Output::console
    Input input = Input::console;
    Output output = Output::pipe;
    Errors errors = Errors::inherit;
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
struct Child {
    pid_t pid = -1;
    int pidfd = -1;      // readable once the child has ended
    int output = -1;     // its standard output, with Output::pipe
    std::string pending; // read from output but not yet returned
};

// Starts the child and returns once the program runs, or has failed to:
// pid is -1 when no child can be started. A child that cannot set itself
// up exits 126, or 127 when the program is not found, and this process
// says why on its standard error.
Child start_child(const Launch &launch);

// Waits up to timeout_ms (-1: for ever) for the child to end, then reaps
// it. Returns its exit status, 128 + the signal that ended it, or -1 when
// it still runs.
int wait_exit(Child &child, int timeout_ms = 5000);
// SIGTERM, as a user would stop it, then SIGKILL if it is still running
// after grace_ms. Returns what wait_exit does, and 128 + SIGKILL when it
// had to be killed.
int stop_child(Child &child, int grace_ms = 5000);
// SIGKILL, and the child is reaped.
void kill_child(Child &child);
// Sends the signal through the child's pidfd.
void signal_child(const Child &child, int signal);

// The next line without its newline; "<timeout>" or "<end>" when none comes.
std::string read_line(Child &child, int timeout_ms = 5000);
// count lines, each with its newline.
std::string read_lines(Child &child, int count, int timeout_ms = 5000);
// The exact bytes that arrive until the child's output closes, with
// "<timeout>" after them if it does not.
std::string read_rest(Child &child, int timeout_ms = 5000);

// Whether the process sleeps waiting for its input: in select or poll, in
// the read that follows when its wait fails at once, or in a read of a
// terminal.
bool waits_for_input(pid_t pid);
// Whether it sleeps writing, to a pipe or a terminal that its reader has
// not emptied or has stopped (Ctrl-S): held back by a reader slower than
// itself.
bool waits_to_write(pid_t pid);
// Waits until the process waits for its input; false if it does not
// within timeout_ms.
bool wait_until_blocked(pid_t pid, int timeout_ms = 5000);
// The user and system CPU ticks the process has used so far, or -1.
long cpu_ticks(pid_t pid);
// The rest of the line that starts with name in /proc/PID/file, or "".
std::string proc_field(pid_t pid, const char *file, const char *name);

std::string read_file(const std::string &path);
// A folder of this process's own, made with mkdtemp in TMPDIR or /tmp on
// first use and removed with all it holds when the process exits. The
// process exits if it cannot be made.
std::string private_folder();

#endif
