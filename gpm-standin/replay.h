// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The replay: each event at its time to the connection that takes it,
// while the connections come and go and console 1 is relayed.
#ifndef GPM_STANDIN_REPLAY_H
#define GPM_STANDIN_REPLAY_H

#include <chrono>
#include <string>
#include <vector>

#include <poll.h>

#include "connections.h"
#include "console.h"
#include "options.h"
#include "session.h"

// How long events wait for a program to connect, the first one as any.
constexpr int connect_timeout_ms = 10000;

// How the replay ended, as far as the stand-in could see.
enum class Ending {
    complete,      // every event sent, and read by the programs that took them
    waited,        // every event sent, and the command ended by itself
    command_ended, // the command ended before
    stalled,       // a program read no event for the stall time
    unfinished,    // a program left the last events unread for the stall time
    no_connection, // no program connected while events waited
    signalled      // a stop signal came
};

struct Replay {
    const Options *options = nullptr;
    const std::vector<SessionStep> *events = nullptr;
    int command_ended_fd = -1; // the command's pidfd
    Connections connections;
    Console console;
    int sent = 0;
    int dropped = 0;
    std::string stalled;         // the program that stopped reading, for the note
    std::vector<pollfd> watched; // kept, so that a wait allocates nothing
    std::chrono::steady_clock::time_point last_turn; // when all was last served
};

// Waits until a program has asked for events on the console in front.
Ending wait_for_first(Replay *replay);
// Sends every event at its time, then waits until they are read.
Ending replay_events(Replay *replay);

#endif
