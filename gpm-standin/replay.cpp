// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The replay: what replay.h offers. One loop serves everything while it
// waits: the command's end, the stop signals, new connections and
// requests, console 1, and the event being sent.
#include "replay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "launcher.h"
#include "signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often, once all is sent, it looks whether the programs have read it.
constexpr int read_check_ms = 10;
// Events due at once still give the rest a turn this often: a request,
// a hang-up or a line on console 1 waits no longer than that, and a flood
// of events is not slowed by a turn for each.
constexpr auto turn_interval = std::chrono::milliseconds(1);

int ms_until(Clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

Clock::duration seconds(double count)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(count));
}

Ending cut_short()
{
    return stop_signal() != 0 ? Ending::signalled : Ending::command_ended;
}

// Once every event was sent, a command that ends ends by itself.
Ending ended_after_all_sent()
{
    return stop_signal() != 0 ? Ending::signalled : Ending::waited;
}

// One turn of the loop: waits up to timeout_ms (-1: for ever) for
// anything to do, also for room on writable_fd, and does it. False once
// the command has ended or a stop signal has come.
bool serve_once(Replay *replay, int timeout_ms, int writable_fd = -1)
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
    if (poll(watched.data(), watched.size(), timeout_ms) < 0 && errno != EINTR)
        return false;
    if (watched[0].revents != 0 || watched[1].revents != 0)
        return false;
    if (watched[2].revents != 0) {
        clear_window_change();
        console_follow_size(replay->console);
    }
    console_serve(&replay->console, &watched[4]);
    serve_connections(&replay->connections, &watched[first_connection],
                      watched.size() - first_connection);
    drop_silent(&replay->connections, connect_timeout_ms);
    return true;
}

// Waits until some program has asked for events on the console in front,
// as long for a program that reconnects as for the first.
Ending wait_for_stack(Replay *replay)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(connect_timeout_ms);
    while (!has_stack(replay->connections)) {
        if (Clock::now() >= deadline)
            return Ending::no_connection;
        if (!serve_once(replay, ms_until(deadline)))
            return cut_short();
    }
    return Ending::complete;
}

StandinPatience patience_of(const Replay &replay)
{
    StandinPatience patience;
    patience.stall_ms = static_cast<int>(replay.options->stall_seconds * 1000);
    // Blocked writing, a program makes the progress its reader allows.
    patience.busy = launcher_waits_to_write;
    return patience;
}

// Sends what the connection takes now; -1 when it has gone, forgotten
// with a note unless it hung up.
long send_or_forget(Replay *replay, const Connection &target, const char *bytes, std::size_t size)
{
    std::string why;
    const long n = standin_send_some(target.fd, bytes, size, &why);
    if (n < 0 && errno != EPIPE)
        replay->connections.notes.push_back(target.name + ": " + why + "; dropped");
    if (n < 0)
        forget_connection(&replay->connections, target.id);
    return n;
}

// Sends the event to the connection, serving the rest meanwhile. gone:
// the connection went before it had all of it.
Ending send_to(Replay *replay, int id, const Gpm_Event &event, bool *gone)
{
    const auto *bytes = reinterpret_cast<const char *>(&event);
    Connection *target = find_connection(replay->connections, id);
    StandinProgress progress = standin_watch_progress(target->fd, target->pid);
    const StandinPatience patience = patience_of(*replay);
    *gone = true;
    for (std::size_t done = 0;;) {
        const long n = send_or_forget(replay, *target, bytes + done, sizeof event - done);
        if (n < 0)
            return Ending::complete;
        done += static_cast<std::size_t>(n);
        if (done == sizeof event)
            break;
        if (!standin_still_going(&progress, patience)) {
            replay->stalled = target->name;
            return Ending::stalled;
        }
        if (!serve_once(replay, standin_progress_check_ms, target->fd))
            return cut_short();
        target = find_connection(replay->connections, id);
        if (target == nullptr)
            return Ending::complete;
    }
    target->owes = true;
    *gone = false;
    return Ending::complete;
}

// Sends the event at its time to the connection that takes it, or drops
// it where none does. One that hangs up meanwhile passes it on to the
// stack as it is then.
Ending replay_event(Replay *replay, const Gpm_Event &event, Clock::time_point due)
{
    while (Clock::now() < due || Clock::now() - replay->last_turn >= turn_interval)
        if (!serve_once(replay, ms_until(due)))
            return cut_short();
    for (bool gone = true; gone;) {
        const Ending stack = wait_for_stack(replay);
        if (stack != Ending::complete)
            return stack;
        Connection *target = route(replay->connections, event);
        if (target == nullptr) {
            ++replay->dropped;
            return Ending::complete;
        }
        const Ending sent = send_to(replay, target->id, event, &gone);
        if (sent != Ending::complete)
            return sent;
    }
    ++replay->sent;
    return Ending::complete;
}

// Whether the connection has read all it was sent and, unless the command
// is left to end by itself, sleeps waiting for more: then it has written
// what the last one made. going: it got on since the last look.
bool has_read_all(Connection *connection, bool waiting_for_more, bool *going)
{
    const int left = standin_unread_bytes(connection->fd);
    if (left == 0 && (!waiting_for_more || launcher_waits_for_input(connection->pid))) {
        connection->owes = false;
        *going = true;
        return true;
    }
    if (left < connection->unread || launcher_waits_to_write(connection->pid))
        *going = true;
    connection->unread = left;
    return false;
}

// The command left to end by itself: with --wait, or where no program is
// left to have read the events.
Ending wait_for_the_command(Replay *replay)
{
    while (serve_once(replay, -1)) {
    }
    return ended_after_all_sent();
}

// Once every event is sent: waits until each program that was sent some
// has read them, so that stopping the command loses none of its lines.
Ending finish(Replay *replay)
{
    Clock::time_point last_going = Clock::now();
    for (;;) {
        bool going = false;
        const Connection *owing = nullptr;
        for (Connection &connection : replay->connections.open)
            if (connection.owes && !has_read_all(&connection, !replay->options->wait, &going))
                owing = &connection;
        if (owing == nullptr)
            return replay->options->wait || !has_stack(replay->connections)
                       ? wait_for_the_command(replay)
                       : Ending::complete;
        if (going)
            last_going = Clock::now();
        else if (Clock::now() - last_going > seconds(replay->options->stall_seconds)) {
            replay->stalled = owing->name;
            return Ending::unfinished;
        }
        if (!serve_once(replay, read_check_ms))
            return ended_after_all_sent();
    }
}

} // namespace

Ending wait_for_first(Replay *replay)
{
    return wait_for_stack(replay);
}

Ending replay_events(Replay *replay)
{
    Clock::time_point last = Clock::now();
    for (const SessionStep &event : *replay->events) {
        // The other actions are not replayed yet.
        if (event.action != SessionAction::event)
            continue;
        Gpm_Event record = event.event;
        record.vc = console_in_front;
        const Ending ending = replay_event(replay, record, last + seconds(event.delay_seconds));
        if (ending != Ending::complete)
            return ending;
        last = Clock::now();
    }
    return finish(replay);
}
