// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin's command line.
#ifndef GPM_STANDIN_OPTIONS_H
#define GPM_STANDIN_OPTIONS_H

struct Options {
    // A program that leaves events unread so long, neither reading nor
    // blocked writing its output, has stopped reading.
    double stall_seconds = 5;
    // How long events wait for a program to connect, and a connection for
    // its first whole request.
    double connect_seconds = 10;
    bool tty = false;             // console 1 relayed to this process's terminal
    bool wait = false;            // after the last step, wait for the command to end
    bool check = false;           // only check the session
    const char *screen = nullptr; // where the snapshots go; "-": standard output
    // --size: console 1's size, where it takes no terminal's; 0 where not
    // given, for 80 by 25.
    int columns = 0;
    int rows = 0;
    const char *session = nullptr;
    char **command = nullptr; // its words, ending in a null pointer
};

// Reads the command line into options. Returns -1 to go on, or the status
// to exit with: 0 after --help or --version, 2 after saying what is wrong.
int parse_options(int argc, char **argv, Options *options);

// A number of seconds in whole milliseconds, rounded up: the one way every
// time given in seconds becomes a bound of a wait.
int milliseconds_of(double seconds);

#endif
