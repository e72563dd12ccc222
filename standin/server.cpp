// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The server's side of the connection: what standin.h offers of it.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "standin.h"

// The wire carries the records exactly as the library lays them out, in
// the machine's own byte order.
static_assert(sizeof(Gpm_Event) == 28, "unexpected Gpm_Event layout");
static_assert(sizeof(Gpm_Connect) == standin_request_bytes, "unexpected Gpm_Connect layout");

namespace {

constexpr const char *socket_path = "/dev/gpmctl";
// How often a send that waits for room looks whether the client reads.
constexpr int progress_check_ms = 100;
// Linux has consoles 1 to 63; 0 is the one in front.
constexpr int last_console = 63;

// Sets why, where asked, to "WHAT /dev/gpmctl: the reason of errno", and
// leaves errno as it was; returns false.
bool fail(std::string *why, const char *what)
{
    const int error = errno;
    if (why != nullptr)
        *why = std::string(what) + " " + socket_path + ": " + std::strerror(error);
    errno = error;
    return false;
}

int fail_fd(std::string *why, const char *what)
{
    fail(why, what);
    return -1;
}

// A signal that interrupts a wait, such as the caller's SIGINT, does not
// end it: the caller looks at what the signal did once the call returns.
int poll_through_signals(pollfd *watched, nfds_t count, int timeout_ms)
{
    int ready = 0;
    do
        ready = poll(watched, count, timeout_ms);
    while (ready < 0 && errno == EINTR);
    return ready;
}

// Waits for fd to be readable; false with errno ETIMEDOUT, or ECANCELED
// when give_up_fd is readable and fd is not: what came before the end,
// such as the connection of a client that has ended since, is taken.
bool wait_readable(int fd, int timeout_ms, int give_up_fd)
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {give_up_fd, POLLIN, 0}};
    const int ready = poll_through_signals(watched, give_up_fd >= 0 ? 2 : 1, timeout_ms);
    if (ready > 0 && watched[0].revents != 0)
        return true;
    errno = ready == 0 ? ETIMEDOUT : ready > 0 ? ECANCELED : errno;
    return false;
}

// Waits a while for room to send.
void wait_for_room(int client)
{
    pollfd room{client, POLLOUT, 0};
    (void)poll_through_signals(&room, 1, progress_check_ms);
}

StandinRequest request_of(const unsigned char *bytes)
{
    Gpm_Connect sent{};
    std::memcpy(&sent, bytes, sizeof sent);
    return {sent.eventMask, sent.defaultMask, sent.minMod, sent.maxMod, sent.pid, sent.vc};
}

} // namespace

int standin_listen(std::string *why)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return fail_fd(why, "cannot open a socket for");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path, sizeof address.sun_path - 1);
    unlink(socket_path);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        fail(why, "cannot listen on");
        close(listener);
        return -1;
    }
    return listener;
}

int standin_accept(int listener, int timeout_ms, int give_up_fd, std::string *why)
{
    if (!wait_readable(listener, timeout_ms, give_up_fd))
        return fail_fd(why, "no client on");
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return client >= 0 ? client : fail_fd(why, "cannot accept on");
}

StandinTake standin_take_request(int client, StandinRequestBytes *part, StandinRequest *request,
                                 std::string *why)
{
    while (part->got < sizeof part->bytes) {
        const ssize_t n = read(client, part->bytes + part->got, sizeof part->bytes - part->got);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            errno = EPIPE;
            return StandinTake::hung_up;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return StandinTake::partial;
        if (n < 0) {
            fail(why, "cannot read a request on");
            return StandinTake::failed;
        }
        part->got += static_cast<std::size_t>(n);
    }
    *request = request_of(part->bytes);
    part->got = 0;
    return StandinTake::whole;
}

bool standin_read_request(int client, StandinRequest *request, int timeout_ms, std::string *why)
{
    StandinRequestBytes part;
    for (;;) {
        if (!wait_readable(client, timeout_ms, -1))
            return fail(why, "no request on");
        const StandinTake taken = standin_take_request(client, &part, request, why);
        if (taken == StandinTake::whole)
            return true;
        if (taken == StandinTake::hung_up)
            return fail(why, "short request on");
        if (taken == StandinTake::failed)
            return false;
    }
}

std::string standin_refusal(const StandinRequest &request)
{
    // The library sends such a request, with process id 0, to ask for a
    // snapshot or the server's set-up, which the stand-in does not keep.
    if (request.pid == 0)
        return "asked for the server's state, which the stand-in does not keep";
    if (request.console < 0 || request.console > last_console)
        return "asked for console " + std::to_string(request.console) +
               ", which Linux does not have";
    return "";
}

pid_t standin_client_pid(int client)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : -1;
}

StandinProgress standin_watch_progress(int client, pid_t pid)
{
    return {client, pid, -1, std::chrono::steady_clock::now()};
}

bool standin_still_going(StandinProgress *progress, const StandinPatience &patience)
{
    const int before = progress->unread;
    progress->unread = standin_unread_bytes(progress->client);
    const auto now = std::chrono::steady_clock::now();
    if (before < 0 || progress->unread < before ||
        (patience.busy != nullptr && progress->pid > 0 && patience.busy(progress->pid)))
        progress->last_going = now;
    if (patience.stall_ms < 0 ||
        now - progress->last_going <= std::chrono::milliseconds(patience.stall_ms))
        return true;
    errno = ETIMEDOUT;
    return false;
}

int standin_unread_bytes(int client)
{
    int unread = 0;
    return ioctl(client, SIOCOUTQ, &unread) == 0 ? unread : -1;
}

long standin_send_some(int client, const void *bytes, std::size_t size, std::string *why)
{
    for (;;) {
        const ssize_t n = send(client, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno == EPIPE || errno == ECONNRESET)
            errno = EPIPE; // the caller knows whether the client was to go
        fail(why, "cannot send on");
        return -1;
    }
}

bool standin_send_bytes(int client, const void *bytes, std::size_t size,
                        const StandinPatience &patience, std::string *why)
{
    const auto *next = static_cast<const char *>(bytes);
    // The pid is looked up only where it is asked of: a send takes a
    // system call less without.
    StandinProgress progress =
        standin_watch_progress(client, patience.busy != nullptr ? standin_client_pid(client) : -1);
    while (size > 0) {
        const long n = standin_send_some(client, next, size, why);
        if (n < 0)
            return false;
        next += n;
        size -= static_cast<std::size_t>(n);
        // However slowly a client reads, it reads; one that neither reads
        // nor gets on otherwise for so long has stopped.
        if (size == 0)
            break;
        wait_for_room(client);
        if (!standin_still_going(&progress, patience))
            return fail(why, "no reader on");
    }
    return true;
}

bool standin_send_event(int client, const Gpm_Event &event, const StandinPatience &patience,
                        std::string *why)
{
    return standin_send_bytes(client, &event, sizeof event, patience, why);
}

bool standin_wait_until_read(int client, const StandinPatience &patience,
                             bool (*waiting)(pid_t client), std::string *why)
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
    return fail(why, "not all read on");
}
