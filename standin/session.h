// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// A recorded mouse session: a text file of one step per line (a mouse
// event, a wait for the screen, a click on it, keys, a snapshot),
// described for users in gpm-standin-session(5).
#ifndef STANDIN_SESSION_H
#define STANDIN_SESSION_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gpm.h>

// What a line of a session asks for.
enum class SessionAction { event, wait, click, keys, screen };

// One line of a session, whatever it asks for; the fields of the other
// actions keep their defaults.
struct SessionStep {
    SessionAction action = SessionAction::event;
    double delay_seconds = 0;
    // Its line in the file, for gpm-standin's notes: 1-based; 0 from
    // parse_session_line.
    int line = 0;
    Gpm_Event event{}; // event
    std::string text;  // wait, click: what the screen must show; keys: the bytes to type
    // wait: at most so long; -1 where not given (gpm-standin then takes its
    // stall time).
    double within_seconds = -1;
    int button = 0; // click: GPM_B_LEFT, GPM_B_MIDDLE or GPM_B_RIGHT
    int clicks = 0; // click: 0 single, 1 double, 2 triple, as the server counts clicks
};

enum class SessionLine { step, blank, malformed };

// No recording is this large: a session is read whole, into memory.
constexpr std::size_t largest_session_bytes = std::size_t{16} << 20;

// Reads a number of seconds as a session writes its delays: a plain
// decimal number, digits with at most one point among them, up to 3600.
bool parse_seconds(std::string_view text, double *seconds);

// Reads one line of a session, with or without its line ending (LF or
// CR LF). For a malformed line, problem says why.
SessionLine parse_session_line(std::string_view line, SessionStep *step, std::string *problem);

// Reads the text of a whole session into steps, each with its line. When
// it is no session, returns false with problem saying "NAME:LINE: why" or
// "NAME: why".
bool parse_session(std::string_view text, const char *name, std::vector<SessionStep> *steps,
                   std::string *problem);

// Reads a whole session file into steps, as parse_session does, or says
// why it cannot: "PATH: why".
bool read_session(const char *path, std::vector<SessionStep> *steps, std::string *problem);

#endif
