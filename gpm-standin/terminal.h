// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The terminal gpm-standin runs on, under --tty: in raw mode while console
// 1 is relayed, and its modes put back however gpm-standin ends, but by
// SIGKILL.
#ifndef GPM_STANDIN_TERMINAL_H
#define GPM_STANDIN_TERMINAL_H

// Puts standard input in raw mode, where it is a terminal: every key goes
// to the command, Ctrl-C too, as on its own terminal.
void terminal_enter_raw_mode();

// Puts back the modes it had, where they were changed. Safe in a signal
// handler.
void terminal_restore_modes();

#endif
