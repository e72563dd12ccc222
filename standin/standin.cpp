// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The stand-in mouse server's side: what standin.h offers.
#include "standin.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <err.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The wire carries the records exactly as the library lays them out, in
// the machine's own byte order.
static_assert(sizeof(Gpm_Event) == 28, "unexpected Gpm_Event layout");
static_assert(sizeof(Gpm_Connect) == 16, "unexpected Gpm_Connect layout");

namespace {

constexpr const char *socket_path = "/dev/gpmctl";
// How often a send that waits for room looks whether the client reads.
constexpr int progress_check_ms = 100;

// Messages name the program they come from: gpm-standin, a test or the
// benchmark.
bool fail(const char *what, const char *detail)
{
    warn("%s %s", what, detail);
    return false;
}

int fail_fd(const char *what, const char *detail)
{
    fail(what, detail);
    return -1;
}

bool write_file(const char *path, const char *text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot open", path);
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
    close(fd);
    return written || fail("cannot write", path);
}

// Maps root in the user namespace just entered to the given user.
bool map_root_to(uid_t uid, gid_t gid)
{
    char map[64];
    std::snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(uid));
    if (!write_file("/proc/self/setgroups", "deny") || !write_file("/proc/self/uid_map", map))
        return false;
    std::snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(gid));
    return write_file("/proc/self/gid_map", map);
}

// A mount namespace of its own is what makes the private /dev. Where this
// process may not make one, not being root or, as root, lacking the right
// (in a container, or under fakeroot), it may in a user namespace of its
// own, where it is root.
bool enter_mount_namespace()
{
    if (unshare(CLONE_NEWNS) == 0)
        return true;
    const int mount_error = errno;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0)
        return map_root_to(uid, gid);
    warnx("cannot enter a mount namespace (%s), nor a user namespace with one (%s)",
          std::strerror(mount_error), std::strerror(errno));
    return false;
}

bool make_file(const char *path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail("cannot create", path);
    close(fd);
    return true;
}

// Binds what descriptor fd refers to onto a new file at path.
bool bind_onto(int fd, const char *path)
{
    char source[64];
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
    return make_file(path) &&
           (mount(source, path, nullptr, MS_BIND, nullptr) == 0 || fail("cannot bind", path));
}

bool fill_dev(int real_null, int real_full)
{
    if (mount("standin", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=755") != 0)
        return fail("cannot mount a tmpfs on", "/dev");
    return make_file("/dev/tty0") && bind_onto(real_null, "/dev/null") &&
           bind_onto(real_full, "/dev/full");
}

// A signal that interrupts a wait, such as gpm-standin's SIGINT, has made
// the caller's give_up_fd readable by the time the wait is made again.
int poll_through_signals(pollfd *watched, nfds_t count, int timeout_ms)
{
    int ready = 0;
    do
        ready = poll(watched, count, timeout_ms);
    while (ready < 0 && errno == EINTR);
    return ready;
}

// Poll-based waits keep a test from hanging on a client that never comes.
// A readable give_up_fd ends the wait with errno ECANCELED.
bool wait_readable(int fd, int timeout_ms, int give_up_fd)
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {give_up_fd, POLLIN, 0}};
    const int ready = poll_through_signals(watched, 2, timeout_ms);
    if (ready > 0 && watched[1].revents != 0)
        errno = ECANCELED;
    else if (ready == 0)
        errno = ETIMEDOUT;
    return ready > 0 && watched[1].revents == 0;
}

// Waits a while for room to send; false with errno ECANCELED when
// give_up_fd is readable.
bool wait_for_room(int client, int give_up_fd)
{
    pollfd watched[2] = {{client, POLLOUT, 0}, {give_up_fd, POLLIN, 0}};
    if (poll_through_signals(watched, 2, progress_check_ms) > 0 && watched[1].revents != 0) {
        errno = ECANCELED;
        return false;
    }
    return true;
}

// The bytes sent on the socket that its peer has not read yet, or -1.
int unread_bytes(int socket)
{
    int unread = 0;
    return ioctl(socket, SIOCOUTQ, &unread) == 0 ? unread : -1;
}

// What a wait last saw of its client: the bytes it had not read yet (-1:
// not looked yet), and when it last read some or was busy otherwise.
struct ReadProgress {
    int client;
    pid_t pid;
    int unread = -1;
    std::chrono::steady_clock::time_point last_going = std::chrono::steady_clock::now();
};

// The pid is looked up only where it is asked of: a send takes a system
// call less without.
ReadProgress progress_of(int client, bool with_pid)
{
    return {client, with_pid ? standin_client_pid(client) : -1};
}

// Whether the client still gets on: it has read some since the last look,
// or is busy otherwise, or was either within the stall time; false with
// errno ETIMEDOUT when not.
bool still_going(ReadProgress *progress, const StandinPatience &patience)
{
    const int before = progress->unread;
    progress->unread = unread_bytes(progress->client);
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

} // namespace

bool standin_make_private_dev()
{
    if (!enter_mount_namespace())
        return false;
    // Nothing mounted from here on may reach the machine's own tree.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("cannot make private", "/");
    // The real devices are opened before the new /dev hides them.
    const int real_null = open("/dev/null", O_PATH | O_CLOEXEC);
    if (real_null < 0)
        return fail("cannot open", "/dev/null");
    const int real_full = open("/dev/full", O_PATH | O_CLOEXEC);
    const bool made =
        real_full >= 0 ? fill_dev(real_null, real_full) : fail("cannot open", "/dev/full");
    close(real_null);
    if (real_full >= 0)
        close(real_full);
    return made;
}

bool standin_add_console_file(int number)
{
    char path[32];
    std::snprintf(path, sizeof path, "/dev/tty%d", number);
    return make_file(path);
}

int standin_add_console_terminal(int number)
{
    struct stat existing {};
    if (stat("/dev/pts", &existing) != 0) {
        if (mkdir("/dev/pts", 0755) != 0)
            return fail_fd("cannot create", "/dev/pts");
        if (mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
                  "newinstance,ptmxmode=0666,mode=0620") != 0 ||
            symlink("pts/ptmx", "/dev/ptmx") != 0)
            return fail_fd("cannot mount", "/dev/pts");
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char terminal[64];
    if (master < 0 || unlockpt(master) != 0 || ptsname_r(master, terminal, sizeof terminal) != 0) {
        fail("cannot open", "a pseudo-terminal");
        if (master >= 0)
            close(master);
        return -1;
    }
    // A console has a size; the library complains of one without.
    const winsize size{25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    char path[32];
    std::snprintf(path, sizeof path, "/dev/tty%d", number);
    if (!make_file(path) || mount(terminal, path, nullptr, MS_BIND, nullptr) != 0) {
        fail("cannot bind", path);
        close(master);
        return -1;
    }
    return master;
}

int standin_listen()
{
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return fail_fd("cannot open", "a socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path, sizeof address.sun_path - 1);
    unlink(socket_path);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0) {
        fail("cannot listen on", socket_path);
        close(listener);
        return -1;
    }
    return listener;
}

int standin_accept(int listener, int timeout_ms, int give_up_fd)
{
    pollfd watched[2] = {{listener, POLLIN, 0}, {give_up_fd, POLLIN, 0}};
    const int ready = poll_through_signals(watched, give_up_fd >= 0 ? 2 : 1, timeout_ms);
    if (ready > 0 && (watched[0].revents & POLLIN) == 0)
        return -1; // the caller knows why
    if (ready <= 0) {
        errno = ready == 0 ? ETIMEDOUT : errno;
        return fail_fd("no client on", socket_path);
    }
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        fail("cannot accept on", socket_path);
    return client;
}

bool standin_read_request(int client, StandinRequest *request, int timeout_ms, int give_up_fd)
{
    Gpm_Connect sent{};
    auto *bytes = reinterpret_cast<unsigned char *>(&sent);
    std::size_t got = 0;
    while (got < sizeof sent) {
        if (!wait_readable(client, timeout_ms, give_up_fd))
            return errno == ECANCELED ? false : fail("no request on", socket_path);
        const ssize_t n = read(client, bytes + got, sizeof sent - got);
        if (n <= 0)
            return fail("short request on", socket_path);
        got += static_cast<std::size_t>(n);
    }
    *request = {sent.eventMask, sent.defaultMask, sent.minMod, sent.maxMod, sent.pid, sent.vc};
    return true;
}

pid_t standin_client_pid(int client)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : -1;
}

bool standin_send_bytes(int client, const void *bytes, std::size_t size,
                        const StandinPatience &patience)
{
    const auto *next = static_cast<const char *>(bytes);
    ReadProgress progress = progress_of(client, patience.busy != nullptr);
    while (size > 0) {
        const ssize_t n = send(client, next, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            next += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EPIPE || errno == ECONNRESET) {
            errno = EPIPE; // the caller knows whether the client was to go
            return false;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fail("cannot send on", socket_path);
        // However slowly a client reads, it reads; one that neither reads
        // nor gets on otherwise for so long has stopped.
        if (!wait_for_room(client, patience.give_up_fd) || !still_going(&progress, patience))
            return false;
    }
    return true;
}

bool standin_send_event(int client, const Gpm_Event &event, const StandinPatience &patience)
{
    return standin_send_bytes(client, &event, sizeof event, patience);
}

bool standin_wait_until_read(int client, const StandinPatience &patience,
                             bool (*waiting)(pid_t client))
{
    ReadProgress progress = progress_of(client, patience.busy != nullptr || waiting != nullptr);
    while (still_going(&progress, patience) && progress.unread >= 0) {
        // All read first, then waiting: it has written what the last one made.
        if (progress.unread == 0 && (waiting == nullptr || waiting(progress.pid)))
            return true;
        pollfd given_up{patience.give_up_fd, POLLIN, 0};
        if (poll_through_signals(&given_up, 1, 10) > 0) {
            errno = ECANCELED;
            return false;
        }
    }
    return false;
}
