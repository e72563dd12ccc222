// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Sending events and seeing them read: what turn.h offers of it.
#include <algorithm>
#include <cerrno>

#include "launcher.h"
#include "turn.h"

namespace {

// How often, once all is sent, it looks whether the programs have read it.
constexpr int read_check_ms = 10;

// What became of the events sent to a connection together.
enum class Delivery {
    taken, // all of them were sent
    gone,  // the connection went before it had all of them
    ended  // the replay ended meanwhile
};

StandinPatience patience_of(const Replay &replay)
{
    StandinPatience patience;
    patience.stall_ms = milliseconds_of(replay.options->stall_seconds);
    // Blocked writing, a program makes the progress its reader allows.
    patience.busy = launcher_waits_to_write;
    return patience;
}

// Sends what the connection takes now; -1 when it has gone, dropped with a
// note unless it hung up.
long send_or_drop(Replay *replay, const Connection &target, const char *bytes, std::size_t size)
{
    std::string why;
    const long n = standin_send_some(target.fd, bytes, size, &why);
    if (n < 0 && errno != EPIPE)
        drop_connection(&replay->connections, target.id, ": " + why);
    else if (n < 0)
        forget_connection(&replay->connections, target.id);
    return n;
}

// Events due at once that go to one connection.
struct Batch {
    Gpm_Event events[most_batched];
    std::size_t count = 0;
};

// Sends the batch to the connection, serving the rest meanwhile; taken
// says how many whole events it took.
Delivery deliver(Replay *replay, int id, const Batch &batch, std::size_t *taken)
{
    const auto *bytes = reinterpret_cast<const char *>(batch.events);
    const std::size_t size = batch.count * sizeof(Gpm_Event);
    Connection *target = find_connection(replay->connections, id);
    StandinProgress progress = standin_watch_progress(target->fd, target->pid);
    const StandinPatience patience = patience_of(*replay);
    for (std::size_t done = 0;;) {
        const long n = send_or_drop(replay, *target, bytes + done, size - done);
        done += static_cast<std::size_t>(std::max(n, 0L));
        *taken = done / sizeof(Gpm_Event);
        if (n < 0)
            return Delivery::gone;
        target->owes = target->owes || done > 0;
        if (done == size)
            return Delivery::taken;
        if (!standin_still_going(&progress, patience)) {
            replay->stalled = target->name;
            (void)end_replay(replay, Ending::stalled);
            return Delivery::ended;
        }
        if (!serve_once(replay, standin_progress_check_ms, target->fd))
            return Delivery::ended;
        target = find_connection(replay->connections, id);
        if (target == nullptr)
            return Delivery::gone;
    }
}

// The first events, up to a batch, that go to the connection that takes
// the first one: null, with none in the batch, where no connection does.
Connection *gather(Connections &connections, const Gpm_Event *events, std::size_t count,
                   Batch *batch)
{
    Connection *target = route(connections, events[0]);
    batch->count = 0;
    while (target != nullptr && batch->count < std::min(count, most_batched) &&
           (batch->count == 0 || route(connections, events[batch->count]) == target)) {
        batch->events[batch->count] = events[batch->count];
        batch->events[batch->count].vc = console_in_front;
        ++batch->count;
    }
    return target;
}

} // namespace

// One that hangs up meanwhile passes what it did not take whole on to the
// stack as it is then.
bool send_events(Replay *replay, const Gpm_Event *events, std::size_t count)
{
    Batch batch;
    for (std::size_t next = 0; next < count;) {
        if (!wait_for_stack(replay))
            return false;
        const Connection *target = gather(replay->connections, events + next, count - next, &batch);
        if (target == nullptr) {
            ++replay->dropped;
            ++next;
            continue;
        }
        std::size_t taken = 0;
        const Delivery delivery = deliver(replay, target->id, batch, &taken);
        replay->sent += static_cast<int>(taken);
        next += taken;
        if (delivery == Delivery::ended)
            return false;
    }
    return true;
}

namespace {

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

// Once every step is done, a command that ends ends by itself.
Ending ended_after_all(const Replay &replay)
{
    return replay.ending == Ending::command_ended ? Ending::waited : replay.ending;
}

// The command left to end by itself: with --wait, or where no program is
// left of those that connected.
Ending wait_for_the_command(Replay *replay)
{
    while (serve_once(replay, -1)) {
    }
    return ended_after_all(*replay);
}

} // namespace

// So that stopping the command loses none of its lines.
Ending finish(Replay *replay)
{
    const auto stall = std::chrono::milliseconds(milliseconds_of(replay->options->stall_seconds));
    Clock::time_point last_going = Clock::now();
    for (;;) {
        bool going = false;
        const Connection *owing = nullptr;
        for (Connection &connection : replay->connections.open)
            if (connection.owes && !has_read_all(&connection, !replay->options->wait, &going))
                owing = &connection;
        if (owing == nullptr)
            return replay->options->wait ||
                           (replay->connections.connected && !has_stack(replay->connections))
                       ? wait_for_the_command(replay)
                       : Ending::complete;
        if (going)
            last_going = Clock::now();
        else if (Clock::now() - last_going > stall) {
            replay->stalled = owing->name;
            return Ending::unfinished;
        }
        if (!serve_once(replay, read_check_ms))
            return ended_after_all(*replay);
    }
}
