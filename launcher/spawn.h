// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Within the launcher: what is made before the fork (prepare.cpp), the
// fork and all that the child does before its exec (spawn.cpp).
#ifndef LAUNCHER_SPAWN_H
#define LAUNCHER_SPAWN_H

#include <string>
#include <vector>

#include <sys/types.h>

#include "launcher.h"

struct Prepared {
    std::vector<std::string> words;
    std::vector<std::string> settings;
    std::vector<char *> argv;
    std::vector<char *> envp;
    std::string program;      // the file to run; "" when none was found
    int lookup_error = 0;     // why none was found
    int output[2] = {-1, -1}; // the pipe of its standard output
    int report[2] = {-1, -1}; // the pipe of its failure
};

// Makes all the child needs; false, after saying why, when it cannot.
bool prepare(const Launch &launch, Prepared *prepared);
// Closes both ends of a pipe, where open.
void close_all(int ends[2]);

// A child just forked, and the ends of its pipes that the caller keeps.
struct Spawned {
    pid_t pid = -1;
    int output = -1; // its standard output, with Output::pipe
    int report = -1; // says why the child could not run the program
};

// Forks the child, which sets itself up as the launch says and runs the
// program. pid is -1, after saying why, when it cannot.
Spawned spawn(const Launch &launch);

// Waits until the child runs its program or fails to, and says why where
// it failed; then closes the report pipe.
void report_failure(const Launch &launch, int report);

// A child's exit status, or 128 + the signal that ended it, as a shell
// gives it.
int status_code(int status);

// Kills and reaps every child not reaped yet: at exit, nothing the caller
// started may go on running.
void kill_unreaped_children();

#endif
