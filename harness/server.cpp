// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The stand-in side of the tests' world, with its waits: what harness.h
// offers of it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>

#include <err.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "harness.h"

namespace {

// Generous, for programs started under valgrind.
constexpr int accept_timeout_ms = 20000;

bool said(const std::string &why)
{
    warnx("%s", why.c_str());
    return false;
}

// A plain writable file: a console as far as the library checks one when
// it is given its number.
bool add_console_file(int number)
{
    const std::string path = "/dev/tty" + std::to_string(number);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        warn("cannot create %s", path.c_str());
        return false;
    }
    close(fd);
    return true;
}

// Waits for fd to be readable; false with errno ETIMEDOUT, or ECANCELED
// when give_up_fd is readable and fd is not: what came before the end,
// such as the connection of a client that has ended since, is taken. A
// signal does not end the wait.
bool wait_readable(int fd, int timeout_ms, int give_up_fd)
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {give_up_fd, POLLIN, 0}};
    int ready = 0;
    while ((ready = poll(watched, give_up_fd >= 0 ? 2 : 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (ready > 0 && watched[0].revents != 0)
        return true;
    errno = ready == 0 ? ETIMEDOUT : ready > 0 ? ECANCELED : errno;
    return false;
}

// Reads the client's first request, waiting up to timeout_ms.
bool read_request(int client, StandinRequest *request, int timeout_ms)
{
    StandinRequestBytes part;
    std::string why;
    for (;;) {
        if (!wait_readable(client, timeout_ms, -1)) {
            warn("no request on /dev/gpmctl");
            return false;
        }
        const StandinTake taken = standin_take_request(client, &part, request, &why);
        if (taken == StandinTake::whole)
            return true;
        if (taken == StandinTake::hung_up)
            return said("short request on /dev/gpmctl");
        if (taken == StandinTake::failed)
            return said(why);
    }
}

} // namespace

bool make_server(Server *server, bool listening)
{
    *server = {};
    std::string why;
    // Consoles made without a private /dev would be the machine's.
    if (!standin_make_private_dev(&why))
        return said(why);
    server->terminal = standin_add_console_terminal(terminal_console, &why);
    if (server->terminal < 0)
        return said(why);
    constexpr int files[] = {3, 5, 12};
    if (!std::all_of(std::begin(files), std::end(files), add_console_file))
        return false;
    if (listening)
        server->listener = standin_listen(&why);
    return !listening || server->listener >= 0 || said(why);
}

int accept_connection(int listener, int timeout_ms, int give_up_fd)
{
    if (!wait_readable(listener, timeout_ms, give_up_fd))
        return -1;
    std::string why;
    const int client = standin_accept(listener, &why);
    if (client < 0)
        said(why);
    return client;
}

bool accept_client(Server &server, const Child &program)
{
    server.client = accept_connection(server.listener, accept_timeout_ms, program.launched.pidfd);
    if (server.client < 0 && errno == ECANCELED)
        return false; // the program has ended, and the test says how
    if (server.client < 0 && errno == ETIMEDOUT)
        return said("no client on /dev/gpmctl");
    return server.client >= 0 && read_request(server.client, &server.request, accept_timeout_ms);
}

bool send_bytes(int client, const void *bytes, std::size_t size, const StandinPatience &patience)
{
    const auto *next = static_cast<const char *>(bytes);
    // The pid is looked up only where it is asked of: a send takes a
    // system call less without.
    StandinProgress progress =
        standin_watch_progress(client, patience.busy != nullptr ? standin_client_pid(client) : -1);
    std::string why;
    while (size > 0) {
        const long n = standin_send_some(client, next, size, &why);
        if (n < 0)
            return false;
        next += n;
        size -= static_cast<std::size_t>(n);
        // However slowly a client reads, it reads; one that neither reads
        // nor gets on otherwise for so long has stopped.
        if (size == 0)
            break;
        pollfd room{client, POLLOUT, 0};
        (void)poll(&room, 1, standin_progress_check_ms);
        if (!standin_still_going(&progress, patience))
            return false;
    }
    return true;
}

bool send_event(int client, const Gpm_Event &event, const StandinPatience &patience)
{
    return send_bytes(client, &event, sizeof event, patience);
}

bool wait_until_read(int client, const StandinPatience &patience, bool (*waiting)(pid_t client))
{
    const bool with_pid = patience.busy != nullptr || waiting != nullptr;
    StandinProgress progress =
        standin_watch_progress(client, with_pid ? standin_client_pid(client) : -1);
    while (standin_still_going(&progress, patience) && progress.unread >= 0) {
        // All read first, then waiting: it has written what the last one made.
        if (progress.unread == 0 && (waiting == nullptr || waiting(progress.pid)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
