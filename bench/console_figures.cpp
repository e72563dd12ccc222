// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// A flood of console 1: a program writing a megabyte on its terminal while
// gpm-standin keeps the screen, without --tty, against the same program
// writing it on a pseudo-terminal that the benchmark reads and whose
// screen it keeps, as a terminal does. The screen must take what a program
// writes at the speed of a terminal, or it would be what makes a test slow.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <err.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "bench.h"

namespace {

constexpr long flood_bytes = 1000000;
constexpr int rounds = 3;
// At the speed of a terminal, with the margin that the replay with the
// screen kept has against --tty.
constexpr double terminal_share = 0.9;

struct Flooded {
    double best_seconds = std::numeric_limits<double>::infinity(); // of the megabyte
    // Of no byte at all: the start and the end alone.
    double best_start_seconds = std::numeric_limits<double>::infinity();
};

// Reads the terminal's master, which does not block, until the child has
// ended and all it wrote there is read, keeping the screen as a terminal
// does; returns the count of bytes.
long drain_terminal(const Child &child, int master, VTerm *screen)
{
    char bytes[65536];
    long total = 0;
    for (bool ended = false;;) {
        pollfd ready[2] = {{child.launched.pidfd, POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(ready, 2, timeout_ms) <= 0)
            errx(1, "the flood of a terminal stalled");
        ended = ended || ready[0].revents != 0;
        const ssize_t n = read(master, bytes, sizeof bytes);
        if (n > 0) {
            total += n;
            feed_kept_screen(screen, bytes, static_cast<std::size_t>(n));
        }
        // Once its writer has ended, the master gives what is left, then
        // EIO.
        else if (ended)
            return total;
    }
}

// The flood program writing so many bytes on a pseudo-terminal whose
// master the benchmark reads and keeps the screen of, as its controlling
// terminal; returns the seconds from its start until its last byte was
// read.
double time_on_terminal(const std::string &flood, long bytes)
{
    Server world;
    if (!make_server(&world, false))
        errx(1, "no world for %s", flood.c_str());
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || unlockpt(master) != 0 || fcntl(master, F_SETFL, O_NONBLOCK) != 0)
        err(1, "cannot open a terminal");
    Launch launch;
    launch.argv = {flood, std::to_string(bytes)};
    launch.console = ptsname(master);
    launch.input = LaunchInput::null;
    launch.output = LaunchOutput::console;
    launch.own_session = true;
    const double start_time = seconds_now();
    Child child = start_child(launch);
    if (child.launched.pid < 0)
        errx(1, "cannot start %s", flood.c_str());
    VTerm *screen = open_kept_screen();
    const long read_bytes = drain_terminal(child, master, screen);
    const double seconds = seconds_now() - start_time;
    const int status = wait_exit(child, timeout_ms);
    close_kept_screen(screen);
    close(master);
    close(world.terminal);
    if (status != 0 || read_bytes != bytes)
        errx(1, "%s on a terminal: status %d and %ld bytes, not 0 and %ld", flood.c_str(), status,
             read_bytes, bytes);
    return seconds;
}

// A session of a snapshot alone, which goes where the others go, in the
// private folder; returns its path.
std::string write_snapshot_session()
{
    std::string path = private_folder() + "/snapshot.session";
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr || std::fputs("0 screen\n", file) < 0 || std::fclose(file) != 0)
        err(1, "cannot write %s", path.c_str());
    return path;
}

// The flood program on console 1 under gpm-standin, which keeps the screen
// and waits for it to end; returns the seconds from gpm-standin's start to
// its end.
double time_on_screen(const std::string &gpm_standin, const std::string &session,
                      const std::string &flood, long bytes)
{
    Launch launch;
    launch.argv = {gpm_standin, "--wait", "--screen", "/dev/null", session, flood};
    launch.argv.push_back(std::to_string(bytes));
    launch.input = LaunchInput::null;
    launch.errors = LaunchErrors::to_output;
    const double start_time = seconds_now();
    Child child = start_child(launch);
    if (child.launched.pid < 0)
        errx(1, "cannot start %s", gpm_standin.c_str());
    const std::string said = read_rest(child, timeout_ms);
    const double seconds = seconds_now() - start_time;
    close(child.launched.output);
    const int status = wait_exit(child, timeout_ms);
    if (status != 0)
        errx(1, "gpm-standin --screen, flooded: status %d; it said:\n%s", status, said.c_str());
    return seconds;
}

// Bytes a second once the start and the end are left out.
double rate(const Flooded &flooded)
{
    return static_cast<double>(flood_bytes) / (flooded.best_seconds - flooded.best_start_seconds);
}

} // namespace

void print_console_figures(const std::string &gpm_standin, const std::string &flood)
{
    const std::string session = write_snapshot_session();
    Flooded terminal;
    Flooded screen;
    // Taking turns, so that both see the same machine.
    for (int round = 0; round < rounds; ++round) {
        terminal.best_seconds =
            std::min(terminal.best_seconds, time_on_terminal(flood, flood_bytes));
        terminal.best_start_seconds =
            std::min(terminal.best_start_seconds, time_on_terminal(flood, 0));
        screen.best_seconds =
            std::min(screen.best_seconds, time_on_screen(gpm_standin, session, flood, flood_bytes));
        screen.best_start_seconds =
            std::min(screen.best_start_seconds, time_on_screen(gpm_standin, session, flood, 0));
    }
    const double ratio = rate(screen) / rate(terminal);
    std::printf("console flood: %ld bytes on console 1 with the screen kept (--screen /dev/null, "
                "no --tty) %.1f MB/s, on a terminal that keeps its screen %.1f MB/s, "
                "ratio %.2f (start-up %.3f s and %.3f s left out, best of %d; target at the "
                "speed of a terminal, ratio at least %.2f: %s)\n",
                flood_bytes, rate(screen) / 1e6, rate(terminal) / 1e6, ratio,
                screen.best_start_seconds, terminal.best_start_seconds, rounds, terminal_share,
                verdict(ratio >= terminal_share));
}
