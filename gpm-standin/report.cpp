// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The notes on the command and the exit status: what report.h offers.
#include "report.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include <err.h>

#include "signals.h"

namespace {

// The counts that open the note on how the command ended: the session's events with its clicks'
// presses and releases, those a connection took whole, and those no connection was there to take.
std::string counted(const Replay &replay)
{
    return "events: " + std::to_string(replay.events) + ", sent " + std::to_string(replay.sent) +
           ", dropped " + std::to_string(replay.dropped);
}

// Says why the replay ended early, where the command did not.
void say_why(const Outcome &outcome, const Replay &replay)
{
    // Names a program only after a stall or unfinished reading; only those two notes use it.
    const char *program = replay.stalled.c_str();
    const Options &options = *replay.options;
    if (outcome.ending == Ending::stalled)
        warnx("%s read no event for %g seconds", program, options.stall_seconds);
    else if (outcome.ending == Ending::unfinished)
        warnx("%s neither read every event nor waited for more within %g seconds; lines may be "
              "missing",
              program, options.stall_seconds);
    else if (outcome.ending == Ending::no_connection)
        warnx("no program asked for the events of console 1 within %g seconds while events "
              "waited",
              options.connect_seconds);
    else if (outcome.ending == Ending::unseen)
        warnx("%s:%d: the screen did not show %s within %g seconds", options.session,
              replay.unseen->line, ("\"" + standin_escaped(replay.unseen->text) + "\"").c_str(),
              replay.unseen->within_seconds >= 0 ? replay.unseen->within_seconds
                                                 : options.stall_seconds);
    else if (outcome.ending == Ending::failed)
        warnx("cannot wait for the command and its programs: %s", std::strerror(replay.error));
    else if (outcome.ending == Ending::signalled)
        warnx("interrupted by %s", signal_name(stop_signal()));
}

// When no program ever asked for the events of a session that has some;
// returns the status.
int report_unconnected(const Outcome &outcome, const Replay &replay)
{
    // A stop signal outranks every ending: the exit status is 128 plus the signal's number, the
    // way a shell reports one.
    if (stop_signal() != 0) {
        warnx("interrupted by %s before %s connected", signal_name(stop_signal()), outcome.command);
        return 128 + stop_signal();
    }
    if (outcome.ending == Ending::no_connection) {
        warnx("no program connected within %g seconds; stopped %s", replay.options->connect_seconds,
              outcome.command);
        return 1;
    }
    // The text of a wait or a click can fail to show, and a wait can fail, before anything
    // connects.
    if (outcome.ending == Ending::unseen || outcome.ending == Ending::failed) {
        say_why(outcome, replay);
        return outcome.ending == Ending::unseen ? unseen_status : 1;
    }
    // Any other ending keeps the command's status but raises it to at least 1, so a session whose
    // events nobody read never exits 0.
    warnx("%s ended before it connected, with status %d", outcome.command, outcome.status);
    return std::max(outcome.status, 1);
}

// Says how the command ended; returns whether it was stopped.
bool say_how_it_ended(const Outcome &outcome, const Replay &replay)
{
    const int signal = stop_signal();
    // A signal that ended the command and the stand-in alike stopped it.
    const bool stopped = !outcome.by_itself || (signal != 0 && outcome.status == 128 + signal);
    const std::string events = counted(replay);
    // Not ending by itself with 128 plus SIGKILL means the grace time ran out after SIGTERM.
    if (!outcome.by_itself && outcome.status == 128 + SIGKILL)
        warnx("%s; %s did not stop on SIGTERM and was killed", events.c_str(), outcome.command);
    else if (stopped)
        warnx("%s; stopped %s", events.c_str(), outcome.command);
    else
        warnx("%s; %s ended by itself, with status %d", events.c_str(), outcome.command,
              outcome.status);
    return stopped;
}

// For example, the command ending with status 0 after every step gives 0 (waited), but ending with
// status 0 before the last step gives 1 (command_ended).
int status_of(const Outcome &outcome, bool stopped)
{
    if (stop_signal() != 0)
        return 128 + stop_signal();
    if (outcome.ending == Ending::unseen)
        return unseen_status;
    if (!stopped)
        return outcome.ending == Ending::waited ? outcome.status : std::max(outcome.status, 1);
    const bool killed = !outcome.by_itself && outcome.status == 128 + SIGKILL;
    // A stopped command gives 0 only where every event was read and SIGTERM was enough.
    return outcome.ending == Ending::complete && !killed ? 0 : 1;
}

} // namespace

int report(const Outcome &outcome, const Replay &replay)
{
    // The connections' notes come first, in the order they were gathered.
    for (const Note &note : replay.connections.notes)
        warnx("%s", note_text(note).c_str());
    int status = 0;
    // A session with no events skips this and is reported the usual way, connected or not.
    if (replay.events > 0 && !replay.connections.connected) {
        status = report_unconnected(outcome, replay);
    } else {
        const bool stopped = say_how_it_ended(outcome, replay);
        say_why(outcome, replay);
        status = status_of(outcome, stopped);
    }
    // A failed snapshot raises the status to 1 but keeps any higher one, such as 128 plus a
    // signal.
    if (replay.screen_error != 0) {
        warnx("cannot write the screen to %s: %s", replay.options->screen,
              std::strerror(replay.screen_error));
        status = std::max(status, 1);
    }
    return status;
}
