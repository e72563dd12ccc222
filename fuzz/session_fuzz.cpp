// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The session reader under libFuzzer. Whatever the bytes, read as one line
// and as a whole file, they give steps within what the format allows, or
// a problem that is short and shows no byte that a terminal would act on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace {

// However long a field, a message shows the start of one field alone.
constexpr std::size_t longest_problem = 400;

bool is_event(const SessionStep &step)
{
    const int type = step.event.type;
    const int bare_types = GPM_MOVE | GPM_DRAG | GPM_DOWN | GPM_UP;
    return type >= 1 && type <= 2047 && (type & bare_types) != 0;
}

bool is_seconds(double seconds)
{
    return seconds >= 0 && seconds <= 3600;
}

// What wait and click look for is on one row of a screen.
bool is_row_text(const std::string &text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char byte) {
        return static_cast<unsigned char>(byte) < 0x20 || byte == '\x7f';
    });
}

// Each action has its fields; the others keep their defaults.
bool fits(const SessionStep &step)
{
    const bool no_event = step.event.type == 0;
    const bool no_text = step.text.empty();
    const bool no_within = step.within_seconds == -1;
    const bool no_click = step.button == 0 && step.clicks == 0;
    switch (step.action) {
    case SessionAction::event:
        return is_event(step) && no_text && no_within && no_click;
    case SessionAction::wait:
        return no_event && is_row_text(step.text) &&
               (no_within || is_seconds(step.within_seconds)) && no_click;
    case SessionAction::click:
        return no_event && is_row_text(step.text) && no_within &&
               (step.button == GPM_B_LEFT || step.button == GPM_B_MIDDLE ||
                step.button == GPM_B_RIGHT) &&
               step.clicks >= 0 && step.clicks <= 2;
    case SessionAction::keys:
        return no_event && !no_text && no_within && no_click;
    case SessionAction::screen:
        return no_event && no_text && no_within && no_click;
    }
    return false;
}

// A step read alone has line 0; those of a file, the lines in order.
void check_step(const SessionStep &step, int after_line)
{
    if (!is_seconds(step.delay_seconds) || !fits(step) ||
        (after_line < 0 ? step.line != 0 : step.line <= after_line))
        std::abort();
}

void check_problem(const std::string &problem)
{
    if (problem.empty() || problem.size() > longest_problem)
        std::abort();
    for (const char byte : problem)
        if (static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) >= 0x7f)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    SessionStep step;
    std::string problem;
    const SessionLine line = parse_session_line(text, &step, &problem);
    if (line == SessionLine::step)
        check_step(step, -1);
    else if (line == SessionLine::malformed)
        check_problem(problem);

    std::vector<SessionStep> steps;
    problem.clear();
    if (!parse_session(text, "fuzzed", &steps, &problem))
        check_problem(problem);
    else if (steps.empty())
        std::abort();
    int last_line = 0;
    for (const SessionStep &read : steps) {
        check_step(read, last_line);
        last_line = read.line;
    }
    return 0;
}
