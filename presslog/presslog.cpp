// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// presslog: one line per mouse button event on the console.
#include <cstdio>

#include "monitor.h"

static int print_button_event(Gpm_Event *event, void * /*client_data*/)
{
    write_event_stamp();
    // The flags are the masked bits themselves: a press shows p=4, not p=1.
    std::printf(": p=%d, l=%1d, m=%1d, r=%1d, clicks=%d\n", event->type & GPM_DOWN,
                event->buttons & GPM_B_LEFT, event->buttons & GPM_B_MIDDLE,
                event->buttons & GPM_B_RIGHT, event->clicks);
    return 0;
}

static constexpr MonitorProfile button_profile = {
    .event_mask = GPM_DRAG | GPM_DOWN | GPM_UP,
    .default_mask = static_cast<std::uint16_t>(~GPM_HARD),
    .min_mod = 0,
    .max_mod = 0xffff,
    .legend = "\tp=pressed (0=release)\n\tl=left\n\tm=middle\n\tr=right",
    .printer = print_button_event,
};

int main(int argc, char **argv)
{
    return run_monitor(argc, argv, button_profile);
}
