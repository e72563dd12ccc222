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
    std::string name; // its program's, for the notes
    StandinRequestBytes part;
    StandinRequest request{};
    bool asked = false; // its first whole request has come
    std::chrono::steady_clock::time_point came;
    // It was sent events, and has not yet been seen to have read them all.
    bool owes = false;
    int unread = -1; // the bytes it had left to read when last looked at
};

struct Connections {
    int listener = -1;
    std::vector<Connection> open; // in the order they came
    int last_id = 0;
    // What happened to them, for the notes, in order.
    std::vector<std::string> notes;
};

// The console whose stack takes the events: the one the mouse is on.
constexpr int console_in_front = 1;

// Adds a wait for every connection's requests and hang-up to watched.
void watch_connections(const Connections &connections, std::vector<pollfd> *watched);
// Takes what the wait found, watched pointing at the first of them.
void serve_connections(Connections *connections, const pollfd *watched, std::size_t count);
// Accepts the clients that wait on the listener.
void accept_clients(Connections *connections);
// Drops the connections that have sent no whole request within timeout_ms.
void drop_silent(Connections *connections, int timeout_ms);

// Whether a connection has asked for events on the console in front.
bool has_stack(const Connections &connections);
// The connection that takes the event, or null when none does.
Connection *route(Connections &connections, const Gpm_Event &event);

// Waits a while for every connection to hang up, as its program's end
// makes it do: a program must not see the stand-in hang up first, and say
// so among the notes.
void wait_for_hang_ups(Connections *connections);

Connection *find_connection(Connections &connections, int id);
// Closes it and forgets it, as when it hangs up.
void forget_connection(Connections *connections, int id);

#endif
