// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The server's side of the connection: what standin.h offers of it.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "standin.h"
#include "why.h"

// The wire carries the records exactly as the library lays them out, in
// the machine's own byte order.
static_assert(sizeof(Gpm_Event) == 28, "unexpected Gpm_Event layout");
// request_of copies a whole request buffer into a Gpm_Connect, so the buffer size the header gives
// and the library's record size must agree.
static_assert(sizeof(Gpm_Connect) == standin_request_bytes, "unexpected Gpm_Connect layout");

namespace {

constexpr const char *socket_path = "/dev/gpmctl";
// Linux has consoles 1 to 63; 0 is the one in front.
constexpr int last_console = 63;

// Records why with the socket path and returns -1, so functions that return a descriptor can
// return its result as is.
int fail_fd(std::string *why, const char *what)
{
    standin_fail(why, what, socket_path);
    return -1;
}

// The copy into a local record, rather than a cast, keeps the raw bytes' alignment from mattering;
// the braced list follows StandinRequest's field order.
StandinRequest request_of(const unsigned char *bytes)
{
    Gpm_Connect sent{};
    std::memcpy(&sent, bytes, sizeof sent);
    return {sent.eventMask, sent.defaultMask, sent.minMod, sent.maxMod, sent.pid, sent.vc};
}

} // namespace

int standin_listen(std::string *why)
{
    // Non-blocking: standin_accept then reports any accept4 failure, EAGAIN included, so it should
    // be called once the listener is readable.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return fail_fd(why, "cannot open a socket for");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most size - 1 bytes leaves the zeroed last byte as the terminator.
    std::strncpy(address.sun_path, socket_path, sizeof address.sun_path - 1);
    // bind fails on a path that already exists, so any leftover socket is removed first.
    unlink(socket_path);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        fail_fd(why, "cannot listen on");
        close(listener);
        return -1;
    }
    return listener;
}

int standin_accept(int listener, std::string *why)
{
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return client >= 0 ? client : fail_fd(why, "cannot accept on");
}

StandinTake standin_take_request(int client, StandinRequestBytes *part, StandinRequest *request,
                                 std::string *why)
{
    // part keeps what arrived across calls: if 10 bytes come now, this returns partial with got
    // 10, and the next call reads only the rest.
    while (part->got < sizeof part->bytes) {
        const ssize_t n = read(client, part->bytes + part->got, sizeof part->bytes - part->got);
        // End of file and a reset both mean the client is gone; errno becomes EPIPE for either, so
        // callers check one value.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            errno = EPIPE;
            return StandinTake::hung_up;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return StandinTake::partial;
        if (n < 0) {
            standin_fail(why, "cannot read a request on", socket_path);
            return StandinTake::failed;
        }
        part->got += static_cast<std::size_t>(n);
    }
    *request = request_of(part->bytes);
    // Reset so the same part gathers the next request from the start.
    part->got = 0;
    return StandinTake::whole;
}

std::string standin_refusal(const StandinRequest &request)
{
    // The library sends such a request, with process id 0, to ask for a
    // snapshot or the server's set-up, which the stand-in does not keep.
    if (request.pid == 0)
        return "asked for the server's state, which the stand-in does not keep";
    // Consoles run from 0 to last_console; anything outside is refused by name.
    if (request.console < 0 || request.console > last_console)
        return "asked for console " + std::to_string(request.console) +
               ", which Linux does not have";
    // An empty reason means the request is accepted.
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
    // unread of -1 means nothing measured yet, so the first standin_still_going call counts as
    // progress.
    return {client, pid, -1, std::chrono::steady_clock::now()};
}

// Progress is a shrinking queue of unread bytes, or busy saying the process works; with stall_ms
// 500 and no progress for 600 ms, this returns false with ETIMEDOUT, and a negative stall_ms never
// gives up.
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
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the count returned may be less
        // than size.
        const ssize_t n = send(client, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // A full queue sends nothing and returns 0, leaving the caller to try again later.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno == EPIPE || errno == ECONNRESET)
            errno = EPIPE; // the caller knows whether the client was to go
        return fail_fd(why, "cannot send on");
    }
}
