// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// gpm-standin: replays a recorded mouse session to a program, as the console
// mouse server would, in a private /dev where console 1 is a pseudo-terminal.
// Its command line and what it says are in gpm-standin(1).
//
// The command runs in a session and a PID namespace of its own, so that
// console 1 is its terminal and whatever it leaves running ends with it.
// gpm-standin's own failures are reported at once; its notes on the
// command go to standard error once the command has stopped.
#include <cerrno>
#include <cstring>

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

// Time for a command to stop on SIGTERM before it is killed: two seconds,
// or the stall time where that is shorter.
int grace_ms(double stall_seconds)
{
    return std::min(2000, static_cast<int>(stall_seconds * 1000));
}

// Reads the session once and whole, before the private /dev hides what the
// path may name (/dev/stdin, or the pipe of a <(...)); false after saying
// why it is none.
bool read_events(const char *path, std::vector<SessionStep> *events)
{
    std::string problem;
    if (read_session(path, events, &problem))
        return true;
    warnx("%s", problem.c_str());
    return false;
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

Launch command_launch(const Options &options)
{
    Launch launch;
    for (char **word = options.command; *word != nullptr; ++word)
        launch.argv.emplace_back(*word);
    launch.console = "/dev/tty" + std::to_string(console_in_front);
    launch.output = options.tty ? LaunchOutput::console : LaunchOutput::inherit;
    launch.errors = options.tty ? LaunchErrors::to_output : LaunchErrors::inherit;
    launch.own_session = true;
    launch.own_pid_namespace = true;
    return launch;
}

// Stops the command, unless it has ended by itself: then it keeps its own
// status, SIGTERM's too.
void end_command(LauncherChild *child, double stall_seconds, Outcome *outcome)
{
    outcome->status = launcher_wait_exit(*child, 0);
    outcome->by_itself = outcome->status >= 0;
    if (!outcome->by_itself)
        outcome->status = launcher_stop(*child, grace_ms(stall_seconds));
}

int replay_to_command(const Options &options, Replay *replay)
{
    std::string why;
    LauncherChild child = launcher_start(command_launch(options), &why);
    if (!why.empty())
        warnx("%s", why.c_str());
    if (child.pid < 0) {
        console_finish(&replay->console);
        return 1;
    }
    replay->command_ended_fd = child.pidfd;
    Outcome outcome;
    outcome.command = options.command[0];
    outcome.ending = wait_for_first(replay);
    outcome.connected = outcome.ending == Ending::complete;
    if (outcome.connected)
        outcome.ending = replay_events(replay);
    end_command(&child, options.stall_seconds, &outcome);
    console_finish(&replay->console);
    wait_for_hang_ups(&replay->connections);
    return report(outcome, *replay);
}

int replay(const Options &options, const std::vector<SessionStep> &events)
{
    std::string why;
    if (options.tty && !console_can_relay(&why)) {
        warnx("%s", why.c_str());
        return 2;
    }
    World world;
    if (!catch_signals(&why) || !make_world(&world, &why)) {
        warnx("%s", why.c_str());
        return 1;
    }
    Replay replay;
    replay.options = &options;
    replay.events = &events;
    replay.connections.listener = world.listener;
    console_start(&replay.console, world.master, options.tty);
    return replay_to_command(options, &replay);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const int parsed = parse_options(argc, argv, &options);
    if (parsed >= 0)
        return parsed;
    std::vector<SessionStep> events;
    if (!read_events(options.session, &events))
        return 2;
    return options.check ? 0 : replay(options, events);
}
