// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// A recorded mouse session: a plain-text file with one event per line,
//
//   # delay  type  buttons      x   y  dx  dy  clicks
//     0.50   down  left        10   5   0   0  0
//
// delay is the pause before the event in seconds; type is move, drag, down
// or up, with single, double, triple or mflag added by '+', or a number;
// buttons is left, middle, right or fourth joined by '+', '-' for none, or a
// number. '#' starts a comment.
#ifndef STANDIN_SESSION_H
#define STANDIN_SESSION_H

#include <cstddef>

#include <gpm.h>

struct SessionEvent {
    double delay_seconds;
    Gpm_Event event;
};

enum class SessionLine { event, blank, malformed };

// Reads one line of a session. For a malformed line, problem says why.
SessionLine parse_session_line(const char *line, SessionEvent *event, char *problem,
                               std::size_t problem_size);

#endif
