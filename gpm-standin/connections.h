// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The programs' connections, held as the server holds them: on a console
// they form a stack, the newest on top, and an event goes down it until a
// connection takes it.
#ifndef GPM_STANDIN_CONNECTIONS_H
#define GPM_STANDIN_CONNECTIONS_H

#include <chrono>
#include <string>
#include <vector>

#include <gpm.h>
#include <poll.h>

#include "standin.h"

struct Connection {
    int id = 0; // in the order they came, from 1: a descriptor may be reused
    int fd = -1;
    pid_t pid = -1;   // its program, as this process sees it
    std::string name; // its program's, escaped, for the notes
    StandinRequestBytes part;
    StandinRequest request{};
    bool asked = false; // its first whole request has come
    std::chrono::steady_clock::time_point came;
    // It was sent events, and has not yet been seen to have read them all.
    bool owes = false;
    int unread = -1; // the bytes it had left to read when last looked at
};

// A note on what happened, for the notes at the end. One that comes again
// for the same connection, as a request after request does, is counted
// and keeps the last text, so that the notes stay few however often.
struct Note {
    int connection = 0; // its id; 0 for the listener
    bool counted = false;
    std::string text;
    long times = 1;
};

struct Connections {
    int listener = -1;
    std::vector<Connection> open; // in the order they came
    int last_id = 0;
    bool connected = false; // some program has asked for events
    // How long a connection may take to send its first whole request.
    int silent_ms = 10000;
    // After an accept that failed for want of descriptors, the listener is
    // left alone until then, rather than found readable again at once.
    std::chrono::steady_clock::time_point listen_again;
    std::vector<Note> notes; // in the order they came
};

// The console whose stack takes the events: the one the mouse is on.
constexpr int console_in_front = 1;

// Adds a wait for every connection's requests and hang-up to watched.
void watch_connections(const Connections &connections, std::vector<pollfd> *watched);
// timeout_ms (-1: for ever), cut short where the connections have
// something to do sooner: a silent one to drop, the listener to watch again.
int connections_wait_ms(const Connections &connections, int timeout_ms);
// Takes what the wait found, watched pointing at the first of them; then
// drops the connections that have sent no whole request in time.
void serve_connections(Connections *connections, const pollfd *watched, std::size_t count);

// Whether a connection has asked for events on the console in front.
bool has_stack(const Connections &connections);
// The connection that takes the event, or null when none does.
Connection *route(Connections &connections, const Gpm_Event &event);

// Waits a while for every connection to hang up, as its program's end
// makes it do: a program must not see the stand-in hang up first, and say
// so among the notes.
void wait_for_hang_ups(Connections *connections);

Connection *find_connection(Connections &connections, int id);
// Closes it and forgets it, as when it hangs up; or says why it was
// dropped, then.
void forget_connection(Connections *connections, int id);
void drop_connection(Connections *connections, int id, const std::string &why);

// A note, and how many times it came, as the notes write it.
std::string note_text(const Note &note);

#endif
