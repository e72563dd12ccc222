// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Every wait of gpm-standin's is a deadline, fixed when it starts: what is
// left of it is asked afresh before each wait, so that a signal that
// interrupts one never starts it anew.
#ifndef GPM_STANDIN_DEADLINE_H
#define GPM_STANDIN_DEADLINE_H

#include <chrono>

using Clock = std::chrono::steady_clock;

// The milliseconds left until then, 0 once it has passed, for poll.
int ms_until(Clock::time_point when);
// So many seconds from now.
Clock::time_point in_seconds(double count);

#endif
