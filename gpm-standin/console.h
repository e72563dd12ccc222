// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Console 1, the command's terminal. With --tty it is relayed to
// gpm-standin's own standard input and output, as script(1) relays its
// command's: what the command draws comes out, what comes in reaches it.
// Without, what the command writes there is read and dropped, so that it
// never blocks on a terminal that nobody reads. Where a session or an
// option asks for it, what it shows is kept as a screen, whatever else.
#ifndef GPM_STANDIN_CONSOLE_H
#define GPM_STANDIN_CONSOLE_H

#include <string>
#include <vector>

#include <poll.h>

#include "screen.h"

struct Console {
    int master = -1;
    bool relayed = false;    // --tty
    bool input_open = false; // standard input not yet at its end
    std::string to_output;   // from console 1, not yet written out
    // From standard input, the session's keys and the screen's answers,
    // not yet passed on.
    std::string to_console;
    int size_from = -1; // the terminal whose size console 1 takes
    int output = -1;    // relayed, where what comes from console 1 goes
    Screen screen;
};

// What console 1 is to be.
struct ConsoleSetup {
    bool relayed = false;     // --tty
    bool keep_screen = false; // a screen is kept
    int rows = 25;            // its size, where it takes no terminal's
    int columns = 80;
};

// Whether standard input can be relayed: open, and for reading. False,
// with why, when not.
bool console_can_relay(std::string *why);

// Starts watching console 1 through its master side. Relayed, a terminal
// on standard input is put in raw mode, until console_finish or the
// process's end, and console 1 takes its size.
void console_start(Console *console, int master, const ConsoleSetup &setup);

// Adds the console's three descriptors to a wait, at its end.
void console_watch(const Console &console, std::vector<pollfd> *watched);
// Moves what the wait found ready; watched points at its three.
void console_serve(Console *console, const pollfd *watched);
// Console 1, and the screen, take the terminal's new size, after SIGWINCH.
void console_follow_size(Console *console);
// Types the bytes on console 1, as its keyboard would.
void console_type(Console *console, const std::string &bytes);
// Takes what console 1 holds now, without waiting: the screen shows all
// that was written before.
void console_take_all(Console *console);

// Puts the terminal back as it was, lets the screen go, then writes out
// what is left within grace_ms.
void console_finish(Console *console, int grace_ms);

#endif
