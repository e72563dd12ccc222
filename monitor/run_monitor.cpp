// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Connecting to the mouse server and the event loop that both programs run.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "monitor.h"

namespace {

// Failed reads in a row, with no event between them, after which the
// program stops rather than spin and flood its output.
constexpr int max_failed_reads = 10;

// libgpm counts the digits of the console number in an int, which
// overflows: from 1874919424 on, Gpm_Open never returns. No console has a
// number of ten digits, so such a number fails to connect at once, as any
// console that is not there does.
constexpr int first_number_of_no_console = 1000000000;

// Lines are written from here, so that nothing is allocated for them.
char line_buffer[BUFSIZ];

// Only a lone argument is read. The console number keeps the low 32 bits of
// what strtol makes of it: text that is no number gives 0.
int parse_console_number(int argc, char **argv)
{
    if (argc != 2)
        return 0;
    return static_cast<int>(static_cast<std::uint32_t>(std::strtol(argv[1], nullptr, 10)));
}

// A closed standard descriptor would be handed to the library's socket, and
// the program would write its lines to the server: fill the gap first.
bool open_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        if (open("/dev/null", O_RDWR) != fd) {
            // Heard only if standard output is open: a closed one, too, is
            // a gap this could not fill.
            std::printf("Cannot open /dev/null for closed descriptor %d: %s\n", fd,
                        std::strerror(errno));
            return false;
        }
    }
    return true;
}

// A server that hangs up before the library has written the request would
// kill us with SIGPIPE, and the library reports success all the same: hold
// the signal back while opening, and take one that came as a failed
// connection. The signal's own handling is left alone, so that a
// closed output pipe still ends the program as it ends any filter.
int open_connection(Gpm_Connect *request, int console)
{
    sigset_t pipe_signal;
    sigset_t previous;
    (void)sigemptyset(&pipe_signal);
    (void)sigaddset(&pipe_signal, SIGPIPE);
    (void)sigprocmask(SIG_BLOCK, &pipe_signal, &previous);
    int opened = Gpm_Open(request, console);
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec no_wait{};
        (void)sigtimedwait(&pipe_signal, nullptr, &no_wait);
        opened = -1;
    }
    (void)sigprocmask(SIG_SETMASK, &previous, nullptr);
    return opened;
}

// The descriptor is the library's and can change under us: it becomes -1
// when the server hangs up, and a select set cannot hold one of 1024 or more.
bool fits_set(int fd)
{
    return fd >= 0 && fd < FD_SETSIZE;
}

// Says why the connection can no longer be watched; returns the exit status.
int report_unwatchable_connection()
{
    if (gpm_fd < 0)
        std::puts("Connection to gpm lost");
    else
        std::printf("Cannot wait on gpm: descriptor %d is too large\n", gpm_fd);
    return 1;
}

// Hands every event to the printer; returns only when the connection is lost
// or keeps failing.
int watch_events(const MonitorProfile &profile)
{
    Gpm_Event event{};
    fd_set readable;
    int failed_reads = 0;
    while (fits_set(gpm_fd)) {
        FD_ZERO(&readable);
        FD_SET(gpm_fd, &readable);
        // A failed wait leaves the set as it was, so the read below still
        // happens; only a signal makes us wait again at once.
        if (select(gpm_fd + 1, &readable, nullptr, nullptr, nullptr) < 0 && errno == EINTR)
            continue;
        if (!fits_set(gpm_fd) || !FD_ISSET(gpm_fd, &readable))
            continue;
        if (Gpm_GetEvent(&event) > 0) {
            failed_reads = 0;
            profile.printer(&event, nullptr);
            continue;
        }
        std::puts("Gpm_GetEvent failed");
        if (++failed_reads == max_failed_reads) {
            std::printf("Giving up after %d failed reads\n", max_failed_reads);
            return 1;
        }
    }
    return report_unwatchable_connection();
}

} // namespace

int run_monitor(int argc, char **argv, const MonitorProfile &profile)
{
    // Lines are read as they come, often through a pipe, and a signal is what
    // ends the program: no finished line may wait in the buffer. This cannot
    // fail before anything is written.
    (void)std::setvbuf(stdout, line_buffer, _IOLBF, sizeof line_buffer);
    if (!open_standard_descriptors())
        return 1;

    Gpm_Connect request{};
    request.eventMask = profile.event_mask;
    request.defaultMask = profile.default_mask;
    request.minMod = profile.min_mod;
    request.maxMod = profile.max_mod;
    const int console = parse_console_number(argc, argv);
    if (console >= first_number_of_no_console || open_connection(&request, console) == -1) {
        std::puts("Cannot connect to gpm!");
        return 1;
    }
    if (gpm_fd == -2) {
        // In a terminal emulator the library has switched on mouse reporting;
        // closing switches it off again and leaves the terminal as it was.
        Gpm_Close();
        std::puts("I must be run on the console");
        return 1;
    }
    if (profile.legend != nullptr)
        std::puts(profile.legend);
    return watch_events(profile);
}
