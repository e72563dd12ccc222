// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The least a button monitor can do per event, to measure presslog
// against: wait, read one event, write one fixed line.
#include <sys/select.h>
#include <unistd.h>

#include <gpm.h>

int main()
{
    // The benchmark's stand-in sends whatever it floods, whatever a client
    // asks for: this one asks for every event with any modifiers.
    Gpm_Connect request{};
    request.eventMask = 0xffff;
    request.maxMod = 0xffff;
    if (Gpm_Open(&request, 0) == -1 || gpm_fd < 0 || gpm_fd >= FD_SETSIZE)
        return 1;
    Gpm_Event event{};
    fd_set readable;
    constexpr char line[] = "event\n";
    for (;;) {
        FD_ZERO(&readable);
        FD_SET(gpm_fd, &readable);
        if (select(gpm_fd + 1, &readable, nullptr, nullptr, nullptr) < 0)
            continue;
        if (Gpm_GetEvent(&event) <= 0)
            return 1;
        if (write(STDOUT_FILENO, line, sizeof line - 1) < 0)
            return 1;
    }
}
