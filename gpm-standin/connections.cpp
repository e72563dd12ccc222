// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The programs' connections: what connections.h offers.
#include "connections.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include <unistd.h>

#include "deadline.h"
#include "launcher.h"

namespace {

// How long the listener is left alone after an accept that failed for
// want of descriptors: a connection's end may free one meanwhile.
constexpr auto accept_pause = std::chrono::milliseconds(100);

// The program's name as the kernel keeps it, for the notes: its file's,
// whatever runs it (an emulator too), escaped, as any text from a program.
std::string program_name(pid_t pid)
{
    const std::string name = launcher_program_name(pid);
    return name.empty() ? "a program" : standin_escaped(name);
}

std::string masks_of(const StandinRequest &request)
{
    char masks[96];
    std::snprintf(masks, sizeof masks,
                  "events 0x%04x, default 0x%04x, modifiers 0x%04x to 0x%04x, console %d",
                  request.event_mask, request.default_mask, request.min_mod, request.max_mod,
                  request.console);
    return masks;
}

void add_note(Connections *connections, int connection, const std::string &text, bool counted)
{
    std::vector<Note> &notes = connections->notes;
    const auto same = std::find_if(notes.begin(), notes.end(), [&](const Note &note) {
        return counted && note.counted && note.connection == connection;
    });
    if (same == notes.end()) {
        notes.push_back({connection, counted, text, 1});
        return;
    }
    same->text = text;
    ++same->times;
}

// A new request replaces the masks from then on, as a program's second
// Gpm_Open does, and its Gpm_Close that goes back to the first. False when
// the connection is dropped for it.
bool take_request(Connections *connections, Connection *connection, const StandinRequest &request)
{
    const std::string refusal = standin_refusal(request);
    if (!refusal.empty()) {
        drop_connection(connections, connection->id, refusal);
        return false;
    }
    const char *said = connection->asked ? " asked again: " : " connected: ";
    add_note(connections, connection->id, connection->name + said + masks_of(request),
             connection->asked);
    connection->request = request;
    connection->asked = true;
    connections->connected = true;
    return true;
}

void take_requests(Connections *connections, Connection *connection)
{
    StandinRequest request{};
    std::string why;
    for (;;) {
        switch (standin_take_request(connection->fd, &connection->part, &request, &why)) {
        case StandinTake::whole:
            if (!take_request(connections, connection, request))
                return;
            continue;
        case StandinTake::partial:
            return;
        case StandinTake::hung_up:
            if (connection->part.got > 0)
                drop_connection(connections, connection->id, "hung up in the middle of a request");
            else
                forget_connection(connections, connection->id);
            return;
        case StandinTake::failed:
            drop_connection(connections, connection->id, why);
            return;
        }
    }
}

// Takes what the listener has; the wait for descriptors that are not
// there is left to the loop, which is not to spin on it.
void accept_clients(Connections *connections)
{
    std::string why;
    for (;;) {
        const int client = standin_accept(connections->listener, &why);
        if (client < 0 && errno == EAGAIN)
            return;
        if (client < 0 && (errno == ECONNABORTED || errno == EINTR))
            continue;
        if (client < 0) {
            add_note(connections, 0, why + "; tried again", true);
            connections->listen_again = Clock::now() + accept_pause;
            return;
        }
        Connection connection;
        connection.id = ++connections->last_id;
        connection.fd = client;
        connection.pid = standin_client_pid(client);
        connection.name = program_name(connection.pid);
        connection.came = Clock::now();
        connections->open.push_back(connection);
        take_requests(connections, &connections->open.back());
    }
}

void drop_silent(Connections *connections)
{
    const auto now = Clock::now();
    const auto silent = std::chrono::milliseconds(connections->silent_ms);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", connections->silent_ms / 1000.0);
    // Dropping one takes it out of the list: the next is then where it was.
    for (std::size_t i = 0; i < connections->open.size();) {
        const Connection &connection = connections->open[i];
        if (connection.asked || now - connection.came < silent)
            ++i;
        else
            drop_connection(connections, connection.id,
                            std::string("sent no whole request within ") + seconds + " seconds");
    }
}

// Whether the connection takes the event: its type is asked for, and the
// modifiers held are within the range, every one of the least held and
// none beyond the most.
bool takes(const StandinRequest &request, const Gpm_Event &event)
{
    const unsigned held = event.modifiers;
    return (event.type & request.event_mask) != 0 && (held & request.min_mod) == request.min_mod &&
           (held & ~request.max_mod) == 0;
}

// A program on a terminal that is no console asks for console 0, the one
// in front, as the library has it.
bool on_the_stack(const Connection &connection)
{
    const int console = connection.request.console;
    return connection.asked && (console == console_in_front || console == 0);
}

} // namespace

void watch_connections(const Connections &connections, std::vector<pollfd> *watched)
{
    const bool listening = Clock::now() >= connections.listen_again;
    watched->push_back({listening ? connections.listener : -1, POLLIN, 0});
    std::transform(connections.open.begin(), connections.open.end(), std::back_inserter(*watched),
                   [](const Connection &connection) {
                       return pollfd{connection.fd, POLLIN, 0};
                   });
}

int connections_wait_ms(const Connections &connections, int timeout_ms)
{
    Clock::time_point soonest = Clock::time_point::max();
    if (Clock::now() < connections.listen_again)
        soonest = connections.listen_again;
    for (const Connection &connection : connections.open)
        if (!connection.asked)
            soonest = std::min(soonest,
                               connection.came + std::chrono::milliseconds(connections.silent_ms));
    if (soonest == Clock::time_point::max())
        return timeout_ms;
    const int until = ms_until(soonest);
    return timeout_ms < 0 ? until : std::min(timeout_ms, until);
}

void serve_connections(Connections *connections, const pollfd *watched, std::size_t count)
{
    // Taken by the descriptors they were watched on: serving one may
    // forget another.
    for (std::size_t i = 1; i < count; ++i) {
        if (watched[i].revents == 0)
            continue;
        const auto at =
            std::find_if(connections->open.begin(), connections->open.end(),
                         [&](const Connection &known) { return known.fd == watched[i].fd; });
        if (at != connections->open.end())
            take_requests(connections, &*at);
    }
    if (watched[0].revents != 0)
        accept_clients(connections);
    drop_silent(connections);
}

bool has_stack(const Connections &connections)
{
    return std::any_of(connections.open.begin(), connections.open.end(), on_the_stack);
}

Connection *route(Connections &connections, const Gpm_Event &event)
{
    for (auto at = connections.open.rbegin(); at != connections.open.rend(); ++at) {
        if (!on_the_stack(*at))
            continue;
        if (takes(at->request, event))
            return &*at;
        if ((event.type & at->request.default_mask) == 0)
            return nullptr;
    }
    return nullptr;
}

void wait_for_hang_ups(Connections *connections)
{
    constexpr int hang_up_ms = 2000;
    const auto deadline = Clock::now() + std::chrono::milliseconds(hang_up_ms);
    for (const Connection &connection : connections->open) {
        pollfd hung_up{connection.fd, POLLRDHUP, 0};
        while (poll(&hung_up, 1, ms_until(deadline)) < 0 && errno == EINTR) {
        }
    }
    for (const Connection &connection : std::vector<Connection>(connections->open))
        forget_connection(connections, connection.id);
}

Connection *find_connection(Connections &connections, int id)
{
    const auto at = std::find_if(connections.open.begin(), connections.open.end(),
                                 [&](const Connection &known) { return known.id == id; });
    return at != connections.open.end() ? &*at : nullptr;
}

void forget_connection(Connections *connections, int id)
{
    Connection *connection = find_connection(*connections, id);
    if (connection == nullptr)
        return;
    close(connection->fd);
    std::erase_if(connections->open, [&](const Connection &known) { return known.id == id; });
}

void drop_connection(Connections *connections, int id, const std::string &why)
{
    const Connection *connection = find_connection(*connections, id);
    if (connection == nullptr)
        return;
    add_note(connections, id, connection->name + (why[0] == ':' ? "" : " ") + why + "; dropped",
             false);
    forget_connection(connections, id);
}

std::string note_text(const Note &note)
{
    return note.times == 1 ? note.text : note.text + " (" + std::to_string(note.times) + " times)";
}
