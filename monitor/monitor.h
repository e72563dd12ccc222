// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The core that presslog and tracklog share: connect to the mouse server,
// wait for events for ever, and start every event line with a time stamp.
#ifndef MONITOR_MONITOR_H
#define MONITOR_MONITOR_H

#include <cstdint>

#include <gpm.h>

// What makes one monitor different from the other.
struct MonitorProfile {
    std::uint16_t event_mask;
    std::uint16_t default_mask;
    std::uint16_t min_mod;
    std::uint16_t max_mod;
    const char *legend; // written once before the first event; null for none
    Gpm_Handler *printer;
};

// Runs the program: returns 1 when it cannot start or loses the server,
// and does not return otherwise.
int run_monitor(int argc, char **argv, const MonitorProfile &profile);

// Writes "[time] delta: Ns", without a newline, for the event line that the
// caller then completes.
void write_event_stamp();

#endif
