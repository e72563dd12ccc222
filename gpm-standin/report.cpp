// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The notes on the command and the exit status: what report.h offers.
#include "report.h"

#include <algorithm>
#include <csignal>

#include <err.h>

#include "signals.h"

namespace {

std::string counted(const Replay &replay)
{
    return "events: " + std::to_string(replay.events->size()) + ", sent " +
           std::to_string(replay.sent) + ", dropped " + std::to_string(replay.dropped);
}

// Says why the replay ended early, where the command did not.
void say_why(const Outcome &outcome, const Replay &replay)
{
    const char *program = replay.stalled.c_str();
    const double stall = replay.options->stall_seconds;
    if (outcome.ending == Ending::stalled)
        warnx("%s read no event for %g seconds", program, stall);
    else if (outcome.ending == Ending::unfinished)
        warnx("%s neither read every event nor waited for more within %g seconds; lines may be "
              "missing",
              program, stall);
    else if (outcome.ending == Ending::no_connection)
        warnx("no program connected within %d seconds while events waited",
              connect_timeout_ms / 1000);
    else if (outcome.ending == Ending::signalled)
        warnx("interrupted by %s", signal_name(stop_signal()));
}

// When no program ever asked for events; returns the status.
int report_unconnected(const Outcome &outcome)
{
    if (stop_signal() != 0) {
        warnx("interrupted by %s before %s connected", signal_name(stop_signal()), outcome.command);
        return 128 + stop_signal();
    }
    if (outcome.ending == Ending::no_connection) {
        warnx("no program connected within %d seconds; stopped %s", connect_timeout_ms / 1000,
              outcome.command);
        return 1;
    }
    warnx("%s ended before it connected, with status %d", outcome.command, outcome.status);
    return std::max(outcome.status, 1);
}

} // namespace

int report(const Outcome &outcome, const Replay &replay)
{
    for (const std::string &note : replay.connections.notes)
        warnx("%s", note.c_str());
    if (!outcome.connected)
        return report_unconnected(outcome);
    const int signal = stop_signal();
    // A signal that ended the command and the stand-in alike stopped it.
    const bool stopped = !outcome.by_itself || (signal != 0 && outcome.status == 128 + signal);
    const bool killed = !outcome.by_itself && outcome.status == 128 + SIGKILL;
    const std::string events = counted(replay);
    if (killed)
        warnx("%s; %s did not stop on SIGTERM and was killed", events.c_str(), outcome.command);
    else if (stopped)
        warnx("%s; stopped %s", events.c_str(), outcome.command);
    else
        warnx("%s; %s ended by itself, with status %d", events.c_str(), outcome.command,
              outcome.status);
    say_why(outcome, replay);
    if (signal != 0)
        return 128 + signal;
    if (!stopped)
        return outcome.ending == Ending::waited ? outcome.status : std::max(outcome.status, 1);
    return outcome.ending == Ending::complete && !killed ? 0 : 1;
}
