// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin: replays a recorded mouse session to a program, as the console
// mouse server would, in a private /dev where console 1 is a pseudo-terminal.
//
//   gpm-standin SESSION COMMAND [ARG...]   run COMMAND on console 1 and replay
//   gpm-standin --check SESSION            only check the session
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "session.h"
#include "standin.h"

namespace {

constexpr int console = 1;
constexpr int connect_timeout_ms = 10000;
// Time for the program to write its last line before it is stopped.
constexpr double linger_seconds = 0.3;

void pause_for(double seconds)
{
    timespec pause{};
    pause.tv_sec = static_cast<time_t>(seconds);
    pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Sends the session's events to client at their pace, counting them in
// sent, or, with no client, only checks the session. Returns false after
// saying what went wrong.
bool read_session(const char *path, int client, std::uint16_t event_mask, int *sent)
{
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "gpm-standin: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    char line[512];
    int number = 0;
    bool sound = true;
    while (sound && std::fgets(line, sizeof line, file) != nullptr) {
        ++number;
        SessionEvent event{};
        char problem[256];
        switch (parse_session_line(line, &event, problem, sizeof problem)) {
        case SessionLine::blank:
            break;
        case SessionLine::malformed:
            std::fprintf(stderr, "gpm-standin: %s:%d: %s\n", path, number, problem);
            sound = false;
            break;
        case SessionLine::event:
            if (client < 0)
                break;
            pause_for(event.delay_seconds);
            // The server sends a client only the event types it asked for.
            if ((event.event.type & event_mask) != 0) {
                sound = standin_send_event(client, event.event);
                ++*sent;
            }
            break;
        }
    }
    (void)std::fclose(file); // read only: nothing to lose
    return sound;
}

pid_t start_on_console(char **command)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    char terminal[32];
    std::snprintf(terminal, sizeof terminal, "/dev/tty%d", console);
    const int input = open(terminal, O_RDWR);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0) {
        std::perror(terminal);
        _exit(127);
    }
    // A terminal emulator's TERM would make the library refuse the console.
    setenv("TERM", "linux", 1);
    execvp(command[0], command);
    std::fprintf(stderr, "gpm-standin: %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
}

// Stops the command as a user would and says how it ended.
int stop(pid_t child)
{
    kill(child, SIGTERM);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        return 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int serve(const char *session, char **command)
{
    const int listener = standin_listen();
    if (listener < 0)
        return 1;
    const pid_t child = start_on_console(command);
    if (child < 0)
        return 1;
    const int client = standin_accept(listener, connect_timeout_ms);
    StandinRequest request{};
    if (client < 0 || !standin_read_request(client, &request, connect_timeout_ms)) {
        stop(child);
        return 1;
    }
    std::fprintf(stderr,
                 "gpm-standin: %s connected: events 0x%04x, default 0x%04x, modifiers "
                 "0x%04x to 0x%04x, console %d\n",
                 command[0], request.event_mask, request.default_mask, request.min_mod,
                 request.max_mod, request.console);
    int sent = 0;
    const bool replayed = read_session(session, client, request.event_mask, &sent);
    pause_for(linger_seconds);
    const int status = stop(child);
    std::fprintf(stderr, "gpm-standin: events of the types asked for: %d; stopped %s\n", sent,
                 command[0]);
    close(client);
    close(listener);
    return replayed ? status : 1;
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
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
        return read_session(argv[2], -1, 0, nullptr) ? 0 : 2;
    if (argc < 3 || argv[1][0] == '-')
        return usage();
    if (!read_session(argv[1], -1, 0, nullptr))
        return 2;
    const int terminal = standin_enter_world() ? standin_add_console_terminal(console) : -1;
    if (terminal < 0)
        return 1;
    const int status = serve(argv[1], argv + 2);
    close(terminal);
    return status;
}
