// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The replay: what replay.h offers. A step either goes on, or ends the
// replay, replay->ending saying how.
#include "replay.h"

#include <cerrno>

#include <unistd.h>

#include "turn.h"

namespace {

// Waits until some row of the screen shows the step's text, for its time
// or the stall time; first says where.
bool find_text(Replay *replay, const SessionStep &step, Cell *first)
{
    const double within =
        step.within_seconds >= 0 ? step.within_seconds : replay->options->stall_seconds;
    const Clock::time_point deadline = in_seconds(within);
    while (!screen_find(replay->console.screen, step.text, first)) {
        if (Clock::now() >= deadline) {
            replay->unseen = &step;
            return end_replay(replay, Ending::unseen);
        }
        if (!serve_once(replay, ms_until(deadline)))
            return false;
    }
    return true;
}

// Clicks on the first cell of the text, as the server sends a click: a
// press and a release for each click of a double or triple one, each
// counted, x and y from 1 at the top left.
bool click(Replay *replay, const SessionStep &step)
{
    constexpr int kinds[] = {GPM_SINGLE, GPM_DOUBLE, GPM_TRIPLE};
    Cell first;
    if (!find_text(replay, step, &first))
        return false;
    Gpm_Event events[6] = {};
    std::size_t sent = 0;
    for (int count = 0; count <= step.clicks; ++count) {
        for (const int type : {GPM_DOWN, GPM_UP}) {
            Gpm_Event &event = events[sent++];
            event.buttons = static_cast<unsigned char>(step.button);
            event.x = static_cast<short>(first.column + 1);
            event.y = static_cast<short>(first.row + 1);
            event.clicks = count;
            event.type = static_cast<Gpm_Etype>(type | kinds[count]);
        }
    }
    return send_events(replay, events, sent);
}

using StepAt = std::vector<SessionStep>::const_iterator;

// An event goes with those that follow it with no delay, up to a batch, all
// due at once; step is left at the last one sent.
bool send_events_due(Replay *replay, StepAt *step, StepAt end)
{
    Gpm_Event events[most_batched];
    std::size_t count = 0;
    for (StepAt next = *step;
         next != end && count < most_batched && next->action == SessionAction::event &&
         (count == 0 || next->delay_seconds == 0);
         ++next)
        events[count++] = next->event;
    *step += static_cast<std::ptrdiff_t>(count - 1);
    return send_events(replay, events, count);
}

// Takes the step, and with an event those due with it; step is left at
// the last one taken.
bool take_step(Replay *replay, StepAt *at, StepAt end)
{
    const SessionStep &step = **at;
    Cell shown;
    switch (step.action) {
    case SessionAction::event:
        return send_events_due(replay, at, end);
    case SessionAction::click:
        return click(replay, step);
    case SessionAction::keys:
        console_type(&replay->console, step.text);
        return true;
    case SessionAction::wait:
        return find_text(replay, step, &shown);
    case SessionAction::screen:
        write_snapshot(replay, "line " + std::to_string(step.line));
        return true;
    }
    return true;
}

// The delays of a session's events count from the first program's
// request, where it comes after the step before.
bool wait_for_first(Replay *replay, Clock::time_point *last)
{
    replay->mouse_begun = true;
    if (has_stack(replay->connections))
        return true;
    if (!wait_for_stack(replay))
        return false;
    *last = Clock::now();
    return true;
}

// The command has ended: the steps that only look at the screen are taken
// on the screen it left, however its end and its last lines fell in the
// turns; those that need it end the replay there.
Ending after_the_end(Replay *replay, std::vector<SessionStep>::const_iterator step)
{
    console_take_all(&replay->console);
    for (Cell shown; step != replay->steps->end(); ++step) {
        if (step->action == SessionAction::screen)
            write_snapshot(replay, "line " + std::to_string(step->line));
        else if (step->action != SessionAction::wait ||
                 !screen_find(replay->console.screen, step->text, &shown))
            return Ending::command_ended;
    }
    return Ending::waited;
}

} // namespace

Ending replay_steps(Replay *replay)
{
    Clock::time_point last = Clock::now();
    const std::vector<SessionStep> &steps = *replay->steps;
    for (auto step = steps.begin(); step != steps.end(); ++step) {
        if (events_of(*step) > 0 && !replay->mouse_begun && !wait_for_first(replay, &last))
            return replay->ending;
        const Clock::time_point due =
            last + std::chrono::milliseconds(milliseconds_of(step->delay_seconds));
        if (!wait_until(replay, due) || !take_step(replay, &step, steps.end()))
            return replay->ending == Ending::command_ended ? after_the_end(replay, step)
                                                           : replay->ending;
        last = Clock::now();
    }
    return finish(replay);
}

int events_of(const SessionStep &step)
{
    if (step.action == SessionAction::click)
        return 2 * (step.clicks + 1);
    return step.action == SessionAction::event ? 1 : 0;
}

void write_snapshot(Replay *replay, const std::string &label)
{
    if (replay->screen_fd < 0 || replay->screen_error != 0)
        return;
    const std::string text = screen_rows(replay->console.screen) + "--- " + label + "\n";
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(replay->screen_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) {
            replay->screen_error = errno;
            return;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}
