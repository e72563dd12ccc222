// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The programs in the tests' world: what harness.h offers of them.
#include "harness.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Generous, for programs started under valgrind.
constexpr int read_timeout_ms = 20000;

// CPU ticks, reads and writes so far: all stay the same while it sleeps.
std::string activity(pid_t pid)
{
    return std::to_string(cpu_ticks(pid)) + proc_field(pid, "io", "syscr:") +
           proc_field(pid, "io", "syscw:");
}

} // namespace

Launch console_launch(const std::string &program, const std::vector<std::string> &args,
                      LaunchInput input)
{
    Launch launch;
    launch.argv = {program};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.console = "/dev/tty" + std::to_string(terminal_console);
    launch.input = input;
    // In the sanitizers' build a report ends the program at once, with a
    // status that none of ours has; elsewhere these are not read.
    launch.environment = {
        "ASAN_OPTIONS=halt_on_error=1:exitcode=86",
        "UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1",
        "LSAN_OPTIONS=suppressions='" LSAN_SUPPRESSIONS "':print_suppressions=0",
    };
    return launch;
}

bool start_watch(Watch &watch, const Launch &launch)
{
    if (!make_server(&watch.server))
        return false;
    watch.process = start_child(launch);
    return accept_client(watch.server, watch.process);
}

Gpm_Event button_event(int type, int buttons, int clicks)
{
    Gpm_Event event{};
    event.type = static_cast<Gpm_Etype>(type);
    event.buttons = static_cast<unsigned char>(buttons);
    event.clicks = clicks;
    return event;
}

Gpm_Event motion_event(int x, int y, int dx, int dy)
{
    Gpm_Event event{};
    event.type = GPM_MOVE;
    event.x = static_cast<short>(x);
    event.y = static_cast<short>(y);
    event.dx = static_cast<short>(dx);
    event.dy = static_cast<short>(dy);
    return event;
}

bool stays_idle(const Server &server, pid_t pid)
{
    // First the program must have read all that was sent; then a quiet
    // spell shows that it sleeps. A spinning program never has one.
    StandinPatience patience;
    patience.stall_ms = read_timeout_ms;
    if (!wait_until_read(server.client, patience, launcher_waits_for_input))
        return false;
    for (int tries = 0; tries < 5; ++tries) {
        const std::string before = activity(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (activity(pid) == before && wait_until_blocked(pid))
            return true;
    }
    return false;
}

bool parse_stamp(const std::string &line, Stamp *stamp)
{
    constexpr const char *between = "] delta: ";
    const char *text = line.c_str();
    if (*text != '[')
        return false;
    char *end = nullptr;
    stamp->time = std::strtoll(text + 1, &end, 10);
    if (end == text + 1 || std::strncmp(end, between, std::strlen(between)) != 0)
        return false;
    const char *delta = end + std::strlen(between);
    stamp->delta = std::strtoll(delta, &end, 10);
    if (end == delta || *end != 's')
        return false;
    stamp->detail = end + 1;
    return true;
}
