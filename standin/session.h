// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// A recorded mouse session: a text file of one event per line, described
// for users in gpm-standin-session(5).
#ifndef STANDIN_SESSION_H
#define STANDIN_SESSION_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gpm.h>

struct SessionEvent {
    double delay_seconds;
    Gpm_Event event;
};

enum class SessionLine { event, blank, malformed };

// No recording is this large: a session is read whole, into memory.
constexpr std::size_t largest_session_bytes = std::size_t{16} << 20;

// Reads a number of seconds as a session writes its delays: a plain
// decimal number, digits with at most one point among them, up to 3600.
bool parse_seconds(std::string_view text, double *seconds);

// Reads one line of a session, with or without its line ending (LF or
// CR LF). For a malformed line, problem says why.
SessionLine parse_session_line(std::string_view line, SessionEvent *event, std::string *problem);

// Reads the text of a whole session into events. When it is no session,
// returns false with problem saying "NAME:LINE: why" or "NAME: why".
bool parse_session(std::string_view text, const char *name, std::vector<SessionEvent> *events,
                   std::string *problem);

// Reads a whole session file into events, as parse_session does, or says
// why it cannot: "PATH: why".
bool read_session(const char *path, std::vector<SessionEvent> *events, std::string *problem);

#endif
