// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin: replays a recorded mouse session to a program, as the console
// mouse server would, in a private /dev where console 1 is a pseudo-terminal.
//
//   gpm-standin SESSION COMMAND [ARG...]   run COMMAND on console 1 and replay
//   gpm-standin --check SESSION            only check the session
//
// Its own notes go to standard error once the command has stopped, so that
// the command's lines read as one block.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "session.h"
#include "standin.h"
#include "testkit.h"

namespace {

constexpr int console = 1;
constexpr int connect_timeout_ms = 10000;
// Time for the program to write its last line before it is stopped.
constexpr double linger_seconds = 0.3;
// Time a program has to stop on SIGTERM before it is killed.
constexpr int grace_ms = 2000;

// Waits for the given time; false when the command ends meanwhile.
bool pause_while_running(const Child &child, double seconds)
{
    pollfd ended{child.pidfd, POLLIN, 0};
    return poll(&ended, 1, static_cast<int>(seconds * 1000)) <= 0;
}

// Sends the events of the types the client asked for, at their pace, as
// the server does. Returns how many it sent; complete says whether that was
// the whole session, or the command ended or a send failed first.
int replay(const std::vector<SessionEvent> &events, int client, std::uint16_t event_mask,
           const Child &child, bool *complete)
{
    int sent = 0;
    *complete = false;
    for (const SessionEvent &event : events) {
        if (!pause_while_running(child, event.delay_seconds))
            return sent;
        if ((event.event.type & event_mask) == 0)
            continue;
        if (!standin_send_event(client, event.event))
            return sent;
        ++sent;
    }
    *complete = true;
    return sent;
}

// Says how the command ended; returns the stand-in's status: 0 when the
// whole session was replayed and the command stopped as asked.
int report_end(const char *command, int sent, bool complete, int status)
{
    std::fprintf(stderr, "gpm-standin: events of the types asked for: %d; ", sent);
    if (status == 128 + SIGTERM) {
        std::fprintf(stderr, "stopped %s\n", command);
        return complete ? 0 : 1;
    }
    if (status == 128 + SIGKILL) {
        std::fprintf(stderr, "%s did not stop on SIGTERM and was killed\n", command);
        return 1;
    }
    std::fprintf(stderr, "%s ended by itself, with status %d\n", command, status);
    return status == 0 && complete ? 0 : std::max(status, 1);
}

int serve(const std::vector<SessionEvent> &events, char **command, int words)
{
    const int listener = standin_listen();
    if (listener < 0)
        return 1;
    Launch launch;
    launch.argv.assign(command, command + words);
    launch.console = "/dev/tty" + std::to_string(console);
    launch.output = Output::inherit;
    Child child = start_child(launch);
    if (child.pid < 0)
        return 1;
    const int client = standin_accept(listener, connect_timeout_ms, child.pidfd);
    StandinRequest request{};
    if (client < 0 || !standin_read_request(client, &request, connect_timeout_ms)) {
        const int status = stop_child(child, grace_ms);
        if (status == 128 + SIGTERM || status == 128 + SIGKILL)
            return 1; // still running: the stand-in has said what went wrong
        std::fprintf(stderr, "gpm-standin: %s ended before it connected, with status %d\n",
                     command[0], status);
        return std::max(status, 1);
    }
    bool complete = false;
    const int sent = replay(events, client, request.event_mask, child, &complete);
    if (complete)
        (void)pause_while_running(child, linger_seconds);
    const int status = stop_child(child, grace_ms);
    std::fprintf(stderr,
                 "gpm-standin: %s connected: events 0x%04x, default 0x%04x, modifiers "
                 "0x%04x to 0x%04x, console %d\n",
                 command[0], request.event_mask, request.default_mask, request.min_mod,
                 request.max_mod, request.console);
    close(client);
    close(listener);
    return report_end(command[0], sent, complete, status);
}

int usage()
{
    std::fputs("usage: gpm-standin SESSION COMMAND [ARG...]\n"
               "       gpm-standin --check SESSION\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const bool check_only = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (!check_only && (argc < 3 || argv[1][0] == '-'))
        return usage();
    // Read once and whole, before the private /dev hides what the path may
    // name (/dev/stdin, or the pipe of a <(...)).
    std::vector<SessionEvent> events;
    std::string problem;
    if (!read_session(check_only ? argv[2] : argv[1], &events, &problem)) {
        std::fprintf(stderr, "gpm-standin: %s\n", problem.c_str());
        return 2;
    }
    if (check_only)
        return 0;
    const int terminal = standin_make_private_dev() ? standin_add_console_terminal(console) : -1;
    if (terminal < 0)
        return 1;
    const int status = serve(events, argv + 2, argc - 2);
    close(terminal);
    return status;
}
