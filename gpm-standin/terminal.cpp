// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The terminal gpm-standin runs on: what terminal.h offers.
#include "terminal.h"

#include <csignal>
#include <cstdlib>

#include <termios.h>
#include <unistd.h>

namespace {

termios saved_modes{};
volatile std::sig_atomic_t in_raw_mode = 0;

} // namespace

void terminal_restore_modes()
{
    if (in_raw_mode != 0 && tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes) == 0)
        in_raw_mode = 0;
}

void terminal_enter_raw_mode()
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0)
        return;
    termios raw = saved_modes;
    cfmakeraw(&raw);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return;
    in_raw_mode = 1;
    static const bool arranged = std::atexit(terminal_restore_modes) == 0;
    (void)arranged;
}
