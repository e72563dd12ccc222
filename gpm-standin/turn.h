// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Within the replay: a turn of its one loop, the waits built on it, and
// the sending of events (delivery.cpp). Each returns true to go on, or
// false once the replay has ended, replay->ending saying how.
#ifndef GPM_STANDIN_TURN_H
#define GPM_STANDIN_TURN_H

#include <chrono>

#include <gpm.h>

#include "deadline.h"
#include "replay.h"

// Ends the replay as ending says; returns false.
bool end_replay(Replay *replay, Ending ending);

// One turn of the loop: waits up to timeout_ms (-1: for ever) for
// anything to do, also for room on writable_fd, and does it. False once
// the command has ended, a stop signal has come or the wait has failed.
bool serve_once(Replay *replay, int timeout_ms, int writable_fd = -1);
// Serves all until the time comes, and gives the rest a turn.
bool wait_until(Replay *replay, Clock::time_point due);
// Waits until some program has asked for events on the console in front,
// for the connect time.
bool wait_for_stack(Replay *replay);

// Events due at once go to a connection together, up to so many in a
// send: a flood is not slowed by a send for each.
constexpr std::size_t most_batched = 64;

// Sends each event to the connection that takes it, in order, or drops it
// where none does.
bool send_events(Replay *replay, const Gpm_Event *events, std::size_t count);
// Once every step is done: waits until each program that was sent events
// has read them; returns how the replay ended.
Ending finish(Replay *replay);

#endif
