// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Console 1, the command's terminal. With --tty it is relayed to
// gpm-standin's own standard input and output, as script(1) relays its
// command's: what the command draws comes out, what comes in reaches it.
// Without, what the command writes there is read and dropped, so that it
// never blocks on a terminal that nobody reads.
#ifndef GPM_STANDIN_CONSOLE_H
#define GPM_STANDIN_CONSOLE_H

#include <string>
#include <vector>

#include <poll.h>
#include <termios.h>

struct Console {
    int master = -1;
    bool relayed = false;    // --tty
    bool input_open = false; // standard input not yet at its end
    std::string to_output;   // from console 1, not yet written out
    std::string to_console;  // from standard input, not yet passed on
    int size_from = -1;      // the terminal whose size console 1 takes
};

// Whether standard input can be relayed: open, and for reading. False,
// with why, when not.
bool console_can_relay(std::string *why);

// Starts watching console 1 through its master side. Relayed, a terminal
// on standard input is put in raw mode, until console_finish or the
// process's exit, and console 1 takes its size.
void console_start(Console *console, int master, bool relayed);

// Adds the console's three descriptors to a wait, at its end.
void console_watch(const Console &console, std::vector<pollfd> *watched);
// Moves what the wait found ready; watched points at its three.
void console_serve(Console *console, const pollfd *watched);
// Console 1 takes the terminal's new size, after SIGWINCH.
void console_follow_size(const Console &console);

// Writes out what is left, and puts the terminal back as it was.
void console_finish(Console *console);

#endif
