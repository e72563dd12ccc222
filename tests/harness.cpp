// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
#include "harness.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Generous, for programs started under valgrind.
constexpr int accept_timeout_ms = 20000;

// CPU ticks, reads and writes so far: all stay the same while it sleeps.
std::string activity(pid_t pid)
{
    return std::to_string(cpu_ticks(pid)) + proc_field(pid, "io", "syscr:") +
           proc_field(pid, "io", "syscw:");
}

// Run whole, one process runs every test, and an earlier one has left it in
// a private /dev: go back to the machine's, where that is allowed (as root),
// keeping the working folder, which entering a namespace resets.
void return_to_the_machines_dev()
{
    static const int machine = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    const int folder = open(".", O_PATH | O_CLOEXEC);
    if (machine >= 0 && setns(machine, CLONE_NEWNS) == 0 && folder >= 0 && fchdir(folder) != 0)
        ADD_FAILURE() << "cannot go back to the working folder";
    if (folder >= 0)
        close(folder);
}

} // namespace

// Tried in a child, so that the test itself starts from the machine's /dev.
void InWorld::SetUp()
{
    return_to_the_machines_dev();
    const pid_t probe = fork();
    if (probe == 0)
        _exit(standin_make_private_dev() ? 0 : 1);
    int status = 1;
    if (probe < 0 || waitpid(probe, &status, 0) != probe || status != 0)
        GTEST_SKIP() << "no private /dev can be made here (see the reason above): the tests "
                        "need root, or unprivileged user namespaces";
}

Launch launch_of(const std::string &program, const std::vector<std::string> &args, Input input)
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

Server make_server(bool listening)
{
    Server server;
    if (!standin_make_private_dev())
        ADD_FAILURE() << "cannot make a private /dev";
    server.terminal = standin_add_console_terminal(terminal_console);
    for (int number : {3, 5, 12})
        standin_add_console_file(number);
    if (listening)
        server.listener = standin_listen();
    return server;
}

bool start_watch(Watch &watch, const Launch &launch)
{
    watch.server = make_server();
    watch.process = start_child(launch);
    return accept_client(watch.server, watch.process);
}

bool accept_client(Server &server, const Child &program)
{
    server.client = standin_accept(server.listener, accept_timeout_ms, program.pidfd);
    return server.client >= 0 &&
           standin_read_request(server.client, &server.request, accept_timeout_ms);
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

void send_event(const Server &server, const Gpm_Event &event)
{
    EXPECT_TRUE(standin_send_event(server.client, event));
}

bool stays_idle(const Server &server, pid_t pid)
{
    // First the program must have read all that was sent; then a quiet
    // spell shows that it sleeps. A spinning program never has one.
    if (!wait_until_taken(server.client, pid, accept_timeout_ms))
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
