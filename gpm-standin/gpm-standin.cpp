// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin: replays a recorded mouse session to a program, as the console
// mouse server would, in a private /dev where console 1 is a pseudo-terminal.
//
//   gpm-standin [--stall SECONDS] SESSION COMMAND [ARG...]
//                              run COMMAND on console 1 and replay SESSION
//   gpm-standin --check SESSION    only check the session
//
// Its own failures are reported at once; its notes on the command go to
// standard error once the command has stopped, so that the command's lines
// read as one block. The command runs in a PID namespace of its own, so
// that whatever it leaves running ends with it.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <err.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "launcher.h"
#include "session.h"
#include "standin.h"

namespace {

constexpr int console = 1;
constexpr int connect_timeout_ms = 10000;
// A command that reads no event for so long, while events wait for it and
// it is not blocked writing its output, has stopped reading. --stall sets it.
constexpr double default_stall_seconds = 5;
constexpr double shortest_stall_seconds = 0.001;
// Time for a command to end once its program has hung up or been killed.
constexpr int hang_up_ms = 2000;

// How the replay ended, as far as the stand-in could see.
enum class Ending { complete, command_ended, stalled, unfinished, signalled, failed };

// SIGTERM and SIGINT make the end of this self-pipe readable, so that
// every wait notices them, however long it is.
int signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t stop_signal = 0;

void note_stop_signal(int signal)
{
    const int saved_errno = errno;
    stop_signal = signal;
    if (write(signal_pipe[1], "", 1) < 0) {
        // Full: it is readable already.
    }
    errno = saved_errno;
}

bool catch_stop_signals()
{
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        warn("cannot make a pipe for signals");
        return false;
    }
    struct sigaction caught {};
    caught.sa_handler = note_stop_signal;
    (void)sigemptyset(&caught.sa_mask);
    return sigaction(SIGTERM, &caught, nullptr) == 0 && sigaction(SIGINT, &caught, nullptr) == 0;
}

const char *signal_name(int signal)
{
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

// One descriptor for every wait: readable once the command has ended (its
// pidfd is) or a stop signal came. -1 when it cannot be made.
int watch_for_the_end(int pidfd)
{
    int watch = epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {pidfd, signal_pipe[0]}) {
        epoll_event readable{};
        readable.events = EPOLLIN;
        readable.data.fd = fd;
        if (watch >= 0 && epoll_ctl(watch, EPOLL_CTL_ADD, fd, &readable) != 0) {
            close(watch);
            watch = -1;
        }
    }
    if (watch < 0)
        warn("cannot watch the command");
    return watch;
}

int milliseconds_in(double seconds)
{
    return static_cast<int>(seconds * 1000);
}

// The time a command has to stop on SIGTERM before it is killed: two
// seconds, or the stall time where that is shorter.
int grace_ms(double stall_seconds)
{
    return std::min(2000, milliseconds_in(stall_seconds));
}

Ending cut_short()
{
    return stop_signal != 0 ? Ending::signalled : Ending::command_ended;
}

// Waits for the given time; false when the replay must end meanwhile.
bool pause_for(int ms, int end_fd)
{
    pollfd ended{end_fd, POLLIN, 0};
    return poll(&ended, 1, ms) == 0;
}

// Why an event could not be sent. A client that hangs up is most often a
// program that ends, by itself or with the stand-in on Ctrl-C: that is
// told once its command has ended, and only the rest is a failure.
Ending why_not_sent(int end_fd)
{
    const int error = errno;
    if (error == ETIMEDOUT)
        return Ending::stalled;
    if (error == ECANCELED || (error == EPIPE && !pause_for(hang_up_ms, end_fd)))
        return cut_short();
    errno = error;
    warn("cannot send on /dev/gpmctl");
    return Ending::failed;
}

// Sends the events of the types the client asked for, at their pace, as
// the server does, and counts them in sent.
Ending replay(const std::vector<SessionEvent> &events, int client, std::uint16_t event_mask,
              const StandinPatience &patience, int *sent)
{
    for (const SessionEvent &event : events) {
        if (!pause_for(milliseconds_in(event.delay_seconds), patience.give_up_fd))
            return cut_short();
        if ((event.event.type & event_mask) == 0)
            continue;
        if (!standin_send_event(client, event.event, patience))
            return why_not_sent(patience.give_up_fd);
        ++*sent;
    }
    return Ending::complete;
}

// Once all is sent, waits until the program has read every event and waits
// for more, so that it has written every line and stopping it loses none.
Ending wait_until_done(int client, const StandinPatience &patience)
{
    if (standin_wait_until_read(client, patience, waits_for_input))
        return Ending::complete;
    return pause_for(0, patience.give_up_fd) ? Ending::unfinished : cut_short();
}

// Waits until the program has hung up: when the command had to be killed,
// the kernel ends its namespace a moment later, and the program must not
// see this end hang up first and say so among the notes.
void wait_for_hang_up(int client)
{
    pollfd hung_up{client, POLLIN | POLLRDHUP, 0};
    (void)poll(&hung_up, 1, hang_up_ms);
}

// Says why the replay ended early, where the command did not.
void report_why(const char *command, Ending ending, double stall_seconds)
{
    if (ending == Ending::stalled)
        warnx("%s read no event for %g seconds", command, stall_seconds);
    else if (ending == Ending::unfinished)
        warnx("%s neither read every event nor waited for more within %g seconds; lines may be "
              "missing",
              command, stall_seconds);
    else if (ending == Ending::signalled)
        warnx("interrupted by %s", signal_name(stop_signal));
}

// Says how the command ended; returns the stand-in's status: 0 when the
// whole session was replayed and read and the command stopped as asked.
// by_itself: it had ended before it was asked to stop.
int report_end(const char *command, int sent, Ending ending, int status, bool by_itself,
               double stall_seconds)
{
    // Ctrl-C reaches the command too, and ends it with the stand-in's signal.
    const bool stopped = !by_itself || (stop_signal != 0 && status == 128 + stop_signal);
    const bool killed = !by_itself && status == 128 + SIGKILL;
    constexpr const char *counted = "events of the types asked for";
    if (killed)
        warnx("%s: %d; %s did not stop on SIGTERM and was killed", counted, sent, command);
    else if (stopped)
        warnx("%s: %d; stopped %s", counted, sent, command);
    else
        warnx("%s: %d; %s ended by itself, with status %d", counted, sent, command, status);
    report_why(command, ending, stall_seconds);
    if (stop_signal != 0)
        return 128 + stop_signal;
    if (!stopped)
        return std::max(status, 1);
    return ending == Ending::complete && !killed ? 0 : 1;
}

// When the command never connected; returns the stand-in's status.
int report_no_client(const char *command, Child &child, double stall_seconds)
{
    const int ended = wait_exit(child, 0);
    const int status = ended >= 0 ? ended : stop_child(child, grace_ms(stall_seconds));
    if (stop_signal != 0) {
        warnx("interrupted by %s before %s connected", signal_name(stop_signal), command);
        return 128 + stop_signal;
    }
    if (ended < 0)
        return 1; // still running: the stand-in has said what went wrong
    warnx("%s ended before it connected, with status %d", command, status);
    return std::max(status, 1);
}

// Returns the stand-in's status, or -1 when the command never connected.
int replay_to(const std::vector<SessionEvent> &events, Child &child, int listener,
              const char *command, double stall_seconds)
{
    StandinPatience patience;
    patience.stall_ms = milliseconds_in(stall_seconds);
    patience.give_up_fd = watch_for_the_end(child.pidfd);
    // Blocked writing, the program makes the progress its reader allows.
    patience.busy = waits_to_write;
    if (patience.give_up_fd < 0)
        return -1;
    const int end_fd = patience.give_up_fd;
    std::string why;
    const int client = standin_accept(listener, connect_timeout_ms, end_fd, &why);
    StandinRequest request{};
    if (client < 0 || !standin_read_request(client, &request, connect_timeout_ms, end_fd, &why)) {
        if (errno != ECANCELED)
            warnx("%s", why.c_str());
        close(end_fd);
        return -1;
    }
    int sent = 0;
    Ending ending = replay(events, client, request.event_mask, patience, &sent);
    if (ending == Ending::complete)
        ending = wait_until_done(client, patience);
    close(end_fd);
    // A command that has ended by itself keeps its own status, SIGTERM's too.
    int status = wait_exit(child, 0);
    const bool by_itself = status >= 0;
    if (!by_itself)
        status = stop_child(child, grace_ms(stall_seconds));
    wait_for_hang_up(client);
    warnx("%s connected: events 0x%04x, default 0x%04x, modifiers 0x%04x to 0x%04x, console %d",
          command, request.event_mask, request.default_mask, request.min_mod, request.max_mod,
          request.console);
    close(client);
    return report_end(command, sent, ending, status, by_itself, stall_seconds);
}

int serve(const std::vector<SessionEvent> &events, char **command, int words, double stall_seconds)
{
    std::string why;
    const int listener = standin_listen(&why);
    if (listener < 0) {
        warnx("%s", why.c_str());
        return 1;
    }
    Launch launch;
    launch.argv.assign(command, command + words);
    launch.console = "/dev/tty" + std::to_string(console);
    launch.output = Output::inherit;
    launch.own_pid_namespace = true;
    Child child = start_child(launch);
    if (child.pid < 0)
        return 1;
    int status = replay_to(events, child, listener, command[0], stall_seconds);
    if (status < 0)
        status = report_no_client(command[0], child, stall_seconds);
    close(listener);
    return status;
}

int usage()
{
    warnx("usage: gpm-standin [--stall SECONDS] SESSION COMMAND [ARG...]");
    warnx("usage: gpm-standin --check SESSION");
    return 2;
}

// Reads the session once and whole, before the private /dev hides what the
// path may name (/dev/stdin, or the pipe of a <(...)); false after saying
// why it is none.
bool read_events(const char *path, std::vector<SessionEvent> *events)
{
    std::string problem;
    if (read_session(path, events, &problem))
        return true;
    warnx("%s", problem.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<SessionEvent> events;
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
        return read_events(argv[2], &events) ? 0 : 2;
    double stall_seconds = default_stall_seconds;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--stall") == 0) {
        if (!parse_seconds(argv[2], &stall_seconds) || stall_seconds < shortest_stall_seconds) {
            warnx("--stall takes a number of seconds from 0.001 to 3600, not '%s'", argv[2]);
            return usage();
        }
        first = 3;
    }
    if (argc - first < 2 || argv[first][0] == '-')
        return usage();
    if (!read_events(argv[first], &events))
        return 2;
    std::string why;
    if (!catch_stop_signals())
        return 1;
    const int terminal =
        standin_make_private_dev(&why) ? standin_add_console_terminal(console, &why) : -1;
    if (terminal < 0) {
        warnx("%s", why.c_str());
        return 1;
    }
    const int status = serve(events, argv + first + 1, argc - first - 1, stall_seconds);
    close(terminal);
    return status;
}
