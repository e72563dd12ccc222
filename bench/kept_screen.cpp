// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// A terminal keeps what it shows: the benchmark's own terminal that does,
// of 80 by 25, with the library that gpm-standin keeps its screen with, so
// that the screen's cost is set against what a terminal costs.
#include <vterm.h>

#include "bench.h"

VTerm *open_kept_screen()
{
    VTerm *terminal = vterm_new(25, 80);
    vterm_set_utf8(terminal, 1);
    VTermScreen *screen = vterm_obtain_screen(terminal);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    return terminal;
}

void feed_kept_screen(VTerm *terminal, const char *bytes, std::size_t size)
{
    if (terminal != nullptr)
        (void)vterm_input_write(terminal, bytes, size);
}

void close_kept_screen(VTerm *terminal)
{
    if (terminal != nullptr)
        vterm_free(terminal);
}
