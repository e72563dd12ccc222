// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin: replays a recorded session to a program, its mouse events as
// the console mouse server would and its keys as a keyboard, in a private
// /dev where console 1 is a pseudo-terminal. Its command line and what it
// says are in gpm-standin(1).
//
// The command runs in a session and a PID namespace of its own, so that
// console 1 is its terminal and whatever it leaves running ends with it.
// gpm-standin's own failures are reported at once; its notes on the
// command go to standard error once the command has stopped.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include <err.h>
#include <fcntl.h>
#include <unistd.h>

#include "launcher.h"
#include "options.h"
#include "replay.h"
#include "report.h"
#include "session.h"
#include "signals.h"
#include "standin.h"

namespace {

// Time for a command to stop on SIGTERM before it is killed, and for the
// last of its output to be taken: two seconds, or the stall time where
// that is shorter.
int grace_ms(const Options &options)
{
    return std::min(2000, milliseconds_of(options.stall_seconds));
}

// Reads the session once and whole, before the private /dev hides what the
// path may name (/dev/stdin, or the pipe of a <(...)); false after saying
// why it is none.
bool read_steps(const char *path, std::vector<SessionStep> *steps)
{
    std::string problem;
    if (read_session(path, steps, &problem))
        return true;
    warnx("%s", problem.c_str());
    return false;
}

// Where the snapshots go, opened before anything runs; -1 where none are
// asked for, -2 after saying why it cannot be written.
int open_screen_file(const Options &options)
{
    if (options.screen == nullptr)
        return -1;
    if (std::strcmp(options.screen, "-") == 0)
        return STDOUT_FILENO;
    const int fd = open(options.screen, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0)
        return fd;
    warn("cannot write %s", options.screen);
    return -2;
}

// The private /dev with console 1, and the listener on its /dev/gpmctl.
struct World {
    int master = -1;
    int held = -1; // console 1, held open
    int listener = -1;
};

bool make_world(World *world, std::string *why)
{
    if (!standin_make_private_dev(why))
        return false;
    world->master = standin_add_console_terminal(console_in_front, why);
    // Console 1 is held open here too, so that it never hangs up on the
    // relay while the command's programs come and go.
    if (world->master >= 0)
        world->held = open("/dev/tty1", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (world->held < 0) {
        if (world->master >= 0)
            *why = std::string("cannot open /dev/tty1: ") + std::strerror(errno);
        return false;
    }
    world->listener = standin_listen(why);
    return world->listener >= 0;
}

// A screen is kept where an option or a step looks at it.
ConsoleSetup console_setup(const Options &options, const std::vector<SessionStep> &steps)
{
    ConsoleSetup setup;
    setup.relayed = options.tty;
    setup.keep_screen = options.screen != nullptr ||
                        std::any_of(steps.begin(), steps.end(), [](const SessionStep &step) {
                            return step.action == SessionAction::wait ||
                                   step.action == SessionAction::click ||
                                   step.action == SessionAction::screen;
                        });
    if (options.columns != 0) {
        setup.columns = options.columns;
        setup.rows = options.rows;
    }
    return setup;
}

// Its terminal is console 1 alone where console 1 is relayed or its
// screen kept: a full-screen program draws there.
Launch command_launch(const Options &options, const ConsoleSetup &setup)
{
    const bool on_console = setup.relayed || setup.keep_screen;
    Launch launch;
    for (char **word = options.command; *word != nullptr; ++word)
        launch.argv.emplace_back(*word);
    launch.console = "/dev/tty" + std::to_string(console_in_front);
    launch.output = on_console ? LaunchOutput::console : LaunchOutput::inherit;
    launch.errors = on_console ? LaunchErrors::to_output : LaunchErrors::inherit;
    launch.own_session = true;
    launch.own_pid_namespace = true;
    return launch;
}

// Stops the command, unless it has ended by itself: then it keeps its own
// status, SIGTERM's too.
void end_command(LauncherChild *child, const Options &options, Outcome *outcome)
{
    outcome->status = launcher_wait_exit(*child, 0);
    outcome->by_itself = outcome->status >= 0;
    if (!outcome->by_itself)
        outcome->status = launcher_stop(*child, grace_ms(options));
}

int replay_to_command(const Options &options, const ConsoleSetup &setup, Replay *replay)
{
    std::string why;
    LauncherChild child = launcher_start(command_launch(options, setup), &why);
    if (!why.empty())
        warnx("%s", why.c_str());
    if (child.pid < 0) {
        console_finish(&replay->console, grace_ms(options));
        return 1;
    }
    replay->command_ended_fd = child.pidfd;
    Outcome outcome;
    outcome.command = options.command[0];
    outcome.ending = replay_steps(replay);
    console_take_all(&replay->console);
    write_snapshot(replay, "end");
    end_command(&child, options, &outcome);
    console_finish(&replay->console, grace_ms(options));
    wait_for_hang_ups(&replay->connections);
    return report(outcome, *replay);
}

int run(const Options &options, const std::vector<SessionStep> &steps)
{
    std::string why;
    if (options.tty && !console_can_relay(&why)) {
        warnx("%s", why.c_str());
        return 2;
    }
    const int screen_fd = open_screen_file(options);
    if (screen_fd == -2)
        return 2;
    World world;
    if (!catch_signals(&why) || !make_world(&world, &why)) {
        warnx("%s", why.c_str());
        return 1;
    }
    Replay replay;
    replay.options = &options;
    replay.steps = &steps;
    replay.screen_fd = screen_fd;
    replay.events =
        std::accumulate(steps.begin(), steps.end(), 0,
                        [](int sum, const SessionStep &step) { return sum + events_of(step); });
    replay.connections.listener = world.listener;
    replay.connections.silent_ms = milliseconds_of(options.connect_seconds);
    const ConsoleSetup setup = console_setup(options, steps);
    console_start(&replay.console, world.master, setup);
    return replay_to_command(options, setup, &replay);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const int parsed = parse_options(argc, argv, &options);
    if (parsed >= 0)
        return parsed;
    std::vector<SessionStep> steps;
    if (!read_steps(options.session, &steps))
        return 2;
    return options.check ? 0 : run(options, steps);
}
