// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// A turn of the replay's loop, and the waits built on it: what turn.h
// offers of them. One loop serves everything while it waits: the
// command's end, the signals, new connections and requests, console 1,
// and the event being sent.
#include "turn.h"

#include <cerrno>

#include "signals.h"

namespace {

// Events due at once still give the rest a turn this often: a request,
// a hang-up or a line on console 1 waits no longer than that, and a flood
// of events is not slowed by a turn for each.
constexpr auto turn_interval = std::chrono::milliseconds(1);

} // namespace

bool end_replay(Replay *replay, Ending ending)
{
    replay->ending = ending;
    return false;
}

// What came with the command's end, such as a request, is taken first:
// a program that connected is never taken for one that did not.
bool serve_once(Replay *replay, int timeout_ms, int writable_fd)
{
    replay->last_turn = Clock::now();
    std::vector<pollfd> &watched = replay->watched;
    watched = {{replay->command_ended_fd, POLLIN, 0},
               {stop_signal_fd(), POLLIN, 0},
               {window_change_fd(), POLLIN, 0},
               {writable_fd, POLLOUT, 0}};
    console_watch(replay->console, &watched);
    const std::size_t first_connection = watched.size();
    watch_connections(replay->connections, &watched);
    const int wait_ms = connections_wait_ms(replay->connections, timeout_ms);
    if (poll(watched.data(), watched.size(), wait_ms) < 0) {
        if (errno == EINTR)
            return true;
        replay->error = errno;
        return end_replay(replay, Ending::failed);
    }
    if (watched[2].revents != 0) {
        clear_window_change();
        console_follow_size(&replay->console);
    }
    console_serve(&replay->console, &watched[4]);
    serve_connections(&replay->connections, &watched[first_connection],
                      watched.size() - first_connection);
    if (watched[1].revents != 0)
        return end_replay(replay, Ending::signalled);
    return watched[0].revents == 0 ||
           end_replay(replay, stop_signal() != 0 ? Ending::signalled : Ending::command_ended);
}

bool wait_until(Replay *replay, Clock::time_point due)
{
    while (Clock::now() < due || Clock::now() - replay->last_turn >= turn_interval)
        if (!serve_once(replay, ms_until(due)))
            return false;
    return true;
}

// As long for a program that reconnects as for the first.
bool wait_for_stack(Replay *replay)
{
    const Clock::time_point deadline = in_seconds(replay->options->connect_seconds);
    while (!has_stack(replay->connections)) {
        if (Clock::now() >= deadline)
            return end_replay(replay, Ending::no_connection);
        if (!serve_once(replay, ms_until(deadline)))
            return false;
    }
    return true;
}
