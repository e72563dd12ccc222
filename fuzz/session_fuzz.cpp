// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The session reader under libFuzzer. Whatever the bytes, read as one line
// and as a whole file, they give events within what the format allows, or
// a problem that is short and shows no byte that a terminal would act on.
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

void check_step(const SessionStep &step)
{
    const int type = step.event.type;
    const int bare_types = GPM_MOVE | GPM_DRAG | GPM_DOWN | GPM_UP;
    if (!(step.delay_seconds >= 0 && step.delay_seconds <= 3600) || type < 1 || type > 2047 ||
        (type & bare_types) == 0)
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
        check_step(step);
    else if (line == SessionLine::malformed)
        check_problem(problem);

    std::vector<SessionStep> steps;
    problem.clear();
    if (!parse_session(text, "fuzzed", &steps, &problem))
        check_problem(problem);
    else if (steps.empty())
        std::abort();
    for (const SessionStep &read : steps)
        check_step(read);
    return 0;
}
