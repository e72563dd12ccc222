// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The bare server and its flood: what bench.h offers of them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <err.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "bench.h"

namespace {

constexpr std::size_t batch_records = 64;

} // namespace

double seconds_now()
{
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) / 1e9;
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

Watch start(const std::string &program, const std::vector<std::string> &tool)
{
    Launch launch = console_launch(program);
    launch.argv.insert(launch.argv.begin(), tool.begin(), tool.end());
    Watch watch;
    if (!start_watch(watch, launch))
        errx(1, "%s did not connect", program.c_str());
    return watch;
}

void skip_lines(Watch &watch, int count)
{
    const std::string lines = read_lines(watch.process, count, timeout_ms);
    if (lines.find("<timeout>\n") != std::string::npos ||
        lines.find("<end>\n") != std::string::npos)
        errx(1, "the program stopped writing");
}

void finish(Watch &watch)
{
    close(watch.server.client);
    (void)read_rest(watch.process, timeout_ms);
    close(watch.process.launched.output);
    if (wait_exit(watch.process, timeout_ms) < 0)
        errx(1, "the program did not end");
    close(watch.server.listener);
    close(watch.server.terminal);
}

Gpm_Event flood_event(int number)
{
    return button_event(number % 2 == 0 ? GPM_DOWN : GPM_UP, GPM_B_LEFT, number % 3);
}

double flood(const Watch &watch, int events, VTerm *screen)
{
    std::vector<char> records(static_cast<std::size_t>(events) * sizeof(Gpm_Event));
    for (int i = 0; i < events; ++i) {
        const Gpm_Event event = flood_event(i);
        std::memcpy(&records[static_cast<std::size_t>(i) * sizeof event], &event, sizeof event);
    }
    const int client = watch.server.client;
    fcntl(client, F_SETFL, O_NONBLOCK);
    std::size_t sent = 0;
    long lines = 0;
    char bytes[65536];
    const double start_time = seconds_now();
    while (lines < events) {
        const short wanted = sent < records.size() ? POLLOUT : 0;
        pollfd ready[2] = {{watch.process.launched.output, POLLIN, 0}, {client, wanted, 0}};
        if (poll(ready, 2, timeout_ms) <= 0)
            errx(1, "the flood stalled");
        if ((ready[1].revents & POLLOUT) != 0) {
            // The library reads a record at a time and takes a part of one as
            // a failure, so records go in whole: a write this small is taken
            // whole or not at all, as the server's own are.
            const std::size_t batch =
                std::min(records.size() - sent, batch_records * sizeof(Gpm_Event));
            const ssize_t n = write(client, &records[sent], batch);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        if (ready[0].revents != 0) {
            const ssize_t n = read(watch.process.launched.output, bytes, sizeof bytes);
            if (n <= 0)
                errx(1, "the program's output ended early");
            feed_kept_screen(screen, bytes, static_cast<std::size_t>(n));
            lines += std::count(bytes, bytes + n, '\n');
        }
    }
    return seconds_now() - start_time;
}

namespace {

// The figures of a program started and connected.
Throughput measure(Watch &watch, int header_lines, int events, VTerm *screen = nullptr)
{
    skip_lines(watch, header_lines);
    const double seconds = flood(watch, events, screen);
    const long peak_kib = std::strtol(
        proc_field(watch.process.launched.pid, "status", "VmHWM:").c_str(), nullptr, 10);
    finish(watch);
    return {events / seconds, peak_kib};
}

// Starts the program on a new terminal, as standard input and output, with
// the harness's console given by number; its lines come on the terminal's
// master, which stands for its output.
Watch start_on_terminal(const std::string &program)
{
    Watch watch;
    if (!make_server(&watch.server))
        errx(1, "no world for %s", program.c_str());
    // Made in the private /dev, which the program sees too.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || unlockpt(master) != 0)
        err(1, "cannot open a terminal");
    Launch launch = console_launch(program, {std::to_string(terminal_console)});
    launch.console = ptsname(master);
    launch.output = LaunchOutput::console;
    watch.process = start_child(launch);
    watch.process.launched.output = master;
    if (!accept_client(watch.server, watch.process))
        errx(1, "%s did not connect", program.c_str());
    return watch;
}

} // namespace

Throughput measure_throughput(const std::string &program, int header_lines, int events)
{
    Watch watch = start(program);
    return measure(watch, header_lines, events);
}

Throughput measure_throughput_on_terminal(const std::string &program, int header_lines, int events,
                                          bool keeping_screen)
{
    Watch watch = start_on_terminal(program);
    VTerm *screen = keeping_screen ? open_kept_screen() : nullptr;
    const Throughput throughput = measure(watch, header_lines, events, screen);
    close_kept_screen(screen);
    return throughput;
}
