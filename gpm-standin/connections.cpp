// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The programs' connections: what connections.h offers.
#include "connections.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include <unistd.h>

#include "launcher.h"

namespace {

// The program's name as the kernel keeps it, for the notes: its file's,
// whatever runs it (an emulator too).
std::string program_name(pid_t pid)
{
    const std::string name = launcher_program_name(pid);
    return name.empty() ? "a program" : name;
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

void drop(Connections *connections, const Connection &connection, const std::string &why)
{
    connections->notes.push_back(connection.name + " " + why + "; dropped");
    forget_connection(connections, connection.id);
}

// A new request replaces the masks from then on, as a program's second
// Gpm_Open does, and its Gpm_Close that goes back to the first. False when
// the connection is dropped for it.
bool take_request(Connections *connections, Connection *connection, const StandinRequest &request)
{
    const std::string refusal = standin_refusal(request);
    if (!refusal.empty()) {
        drop(connections, *connection, refusal);
        return false;
    }
    const char *said = connection->asked ? " asked again: " : " connected: ";
    connections->notes.push_back(connection->name + said + masks_of(request));
    connection->request = request;
    connection->asked = true;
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
                drop(connections, *connection, "hung up in the middle of a request");
            else
                forget_connection(connections, connection->id);
            return;
        case StandinTake::failed:
            drop(connections, *connection, why);
            return;
        }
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

bool on_the_stack(const Connection &connection)
{
    return connection.asked && connection.request.console == console_in_front;
}

} // namespace

void watch_connections(const Connections &connections, std::vector<pollfd> *watched)
{
    watched->push_back({connections.listener, POLLIN, 0});
    std::transform(connections.open.begin(), connections.open.end(), std::back_inserter(*watched),
                   [](const Connection &connection) {
                       return pollfd{connection.fd, POLLIN, 0};
                   });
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
}

void accept_clients(Connections *connections)
{
    std::string why;
    for (int client; (client = standin_accept(connections->listener, &why)) >= 0;) {
        Connection connection;
        connection.id = ++connections->last_id;
        connection.fd = client;
        connection.pid = standin_client_pid(client);
        connection.name = program_name(connection.pid);
        connection.came = std::chrono::steady_clock::now();
        connections->open.push_back(connection);
        take_requests(connections, &connections->open.back());
    }
}

void drop_silent(Connections *connections, int timeout_ms)
{
    const auto now = std::chrono::steady_clock::now();
    // Dropping one takes it out of the list: the next is then where it was.
    for (std::size_t i = 0; i < connections->open.size();) {
        const Connection &connection = connections->open[i];
        if (connection.asked || now - connection.came <= std::chrono::milliseconds(timeout_ms))
            ++i;
        else
            drop(connections, Connection(connection),
                 "sent no whole request within " + std::to_string(timeout_ms / 1000) + " seconds");
    }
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hang_up_ms);
    for (const Connection &connection : connections->open) {
        pollfd hung_up{connection.fd, POLLRDHUP, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        (void)poll(&hung_up, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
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
