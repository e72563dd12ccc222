// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The replay: each step of the session at its time, an event to the
// connection that takes it, keys to console 1, a wait or a click to the
// screen, while the connections come and go and console 1 is served.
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

// How the replay ended, as far as the stand-in could see.
enum class Ending {
    complete,      // every step done, and every event read by the program that took it
    waited,        // every step done, and the command ended by itself
    command_ended, // the command ended before every step was done
    stalled,       // a program read no event for the stall time
    unfinished,    // a program left the last events unread for the stall time
    no_connection, // no program asked for console 1's events while they waited
    unseen,        // the text of a wait or a click did not show in time
    failed,        // the stand-in could not wait: error says why
    signalled      // a stop signal came
};

struct Replay {
    const Options *options = nullptr;
    const std::vector<SessionStep> *steps = nullptr;
    int command_ended_fd = -1; // the command's pidfd
    int screen_fd = -1;        // where the snapshots go; -1: nowhere
    Connections connections;
    Console console;
    int events = 0; // the events the session sends, its clicks' too
    int sent = 0;
    int dropped = 0;
    bool mouse_begun = false; // a program has been waited for, for a first event
    // How it ended, once it has; and what the notes say of it.
    Ending ending = Ending::complete;
    std::string stalled;                 // the program that stopped reading
    const SessionStep *unseen = nullptr; // the wait or click whose text did not show
    int error = 0;                       // errno of a wait that failed
    int screen_error = 0;                // errno of a snapshot that could not be written
    std::vector<pollfd> watched;         // kept, so that a wait allocates nothing
    std::chrono::steady_clock::time_point last_turn; // when all was last served
};

// Takes every step at its time, then waits until every event sent is read,
// or the command ends; returns how the replay ended.
Ending replay_steps(Replay *replay);

// The events a step sends: a click's presses and releases.
int events_of(const SessionStep &step);

// Writes what the screen shows to screen_fd, then the line "--- LABEL".
void write_snapshot(Replay *replay, const std::string &label);

#endif
