// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// tracklog: one line per pointer motion event on the console.
#include <cstdio>

#include "monitor.h"

static int print_motion_event(Gpm_Event *event, void * /*client_data*/)
{
    write_event_stamp();
    std::printf(": x=%2i, y=%2i, dx=%2i, dy=%2i\n", event->x, event->y, event->dx, event->dy);
    return 0;
}

static constexpr MonitorProfile motion_profile = {
    .event_mask = GPM_MOVE,
    .default_mask = static_cast<std::uint16_t>(~GPM_HARD),
    .min_mod = 0,
    .max_mod = 0xffff,
    .legend = nullptr,
    .printer = print_motion_event,
};

int main(int argc, char **argv)
{
    return run_monitor(argc, argv, motion_profile);
}
