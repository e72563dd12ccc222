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

struct LauncherPrepared {
    std::vector<std::string> words;
    std::vector<std::string> settings;
    std::vector<char *> argv;
    std::vector<char *> envp;
    std::string program;      // the file to run; "" when none was found
    int lookup_error = 0;     // why none was found
    int output[2] = {-1, -1}; // the pipe of its standard output
    int report[2] = {-1, -1}; // the pipe of its failure
};

// Makes all the child needs; false, with why, when it cannot.
bool launcher_prepare(const Launch &launch, LauncherPrepared *prepared, std::string *why);
// Closes both ends of a pipe, where open.
void launcher_close_pipe(int ends[2]);

// A child just forked, and the ends of its pipes that the caller keeps.
struct LauncherSpawned {
    pid_t pid = -1;
    int output = -1; // its standard output, with LaunchOutput::pipe
    int report = -1; // says why the child could not run the program
};

// Forks the child, which sets itself up as the launch says and runs the
// program. pid is -1, with why, when it cannot.
LauncherSpawned launcher_spawn(const Launch &launch, std::string *why);

// Waits until the child runs its program or fails to, then closes the
// report pipe. Returns why it failed, or "" when it runs.
std::string launcher_take_report(const Launch &launch, int report);

// A child's exit status, or 128 + the signal that ended it, as a shell
// gives it.
int launcher_status_code(int status);

// Sets why to "WHAT: the reason of errno"; returns false.
bool launcher_fail(std::string *why, const std::string &what);

#endif
