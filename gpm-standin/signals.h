// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The signals gpm-standin takes: SIGTERM, SIGINT and SIGHUP stop the
// replay, SIGWINCH says that its terminal has a new size. Each makes a
// descriptor readable, so that every wait notices it, however long. Any
// other signal that ends it puts its terminal's modes back first.
#ifndef GPM_STANDIN_SIGNALS_H
#define GPM_STANDIN_SIGNALS_H

#include <string>

// Sets the handlers up; false, with why, when it cannot.
bool catch_signals(std::string *why);

// Readable once a stop signal has come.
int stop_signal_fd();
// The stop signal that came, or 0.
int stop_signal();
const char *signal_name(int signal);

// Readable after SIGWINCH, until cleared.
int window_change_fd();
void clear_window_change();

#endif
