// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What the readers of a session's lines share among themselves: no part of
// what session.h offers. session_line.cpp reads an event line and tells
// the kinds apart; session_action.cpp reads the lines that act on the
// screen and the keyboard, and session_keys.cpp the keys they type.
#ifndef STANDIN_SESSION_READING_H
#define STANDIN_SESSION_READING_H

#include <string>
#include <string_view>

#include "session.h"

// The text as a message shows it: quoted, cut short when long, and with
// every byte but printable ASCII escaped, so that none of it reaches the
// terminal as a control sequence.
std::string session_shown(std::string_view text);

// Whether the text holds whitespace that separates no fields (a vertical
// tab, a form feed, a carriage return); problem then says which.
bool session_false_separator(std::string_view text, std::string *problem);

// Reads the fields of a line that acts on the screen or the keyboard, those
// after the action's name, into the step; for a malformed line, problem
// says why.
using SessionActionReader = SessionLine (*)(std::string_view fields, SessionStep *step,
                                            std::string *problem);

// The reader of the action that a line's second field names, and which
// action it is; nullptr where it names none, and the line is an event's.
SessionActionReader session_action_reader(std::string_view name, SessionAction *action);

// Adds the bytes that the console sends for the key, named as tmux's
// send-keys names it, to bytes; false, with problem saying why, for a name
// it does not know or a key the console has no bytes for.
bool session_append_key(std::string_view name, std::string *bytes, std::string *problem);

#endif
