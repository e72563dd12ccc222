// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// A client of the library as a threaded program is one: its main thread
// opens the connection, then waits in pthread_join while a second thread
// reads the events, for as long as they come, and writes a line for each:
// "gpm_threaded: type T, buttons B, x X, y Y, modifiers M". It asks
// for moves, drags, presses and releases, with any modifiers.
#include <cstdio>

#include <gpm.h>
#include <pthread.h>
#include <sys/select.h>

namespace {

// Reads events until the connection fails or ends; returns nothing.
void *read_events(void * /*unused*/)
{
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(gpm_fd, &readable);
        Gpm_Event event{};
        if (select(gpm_fd + 1, &readable, nullptr, nullptr, nullptr) < 0 ||
            Gpm_GetEvent(&event) <= 0)
            return nullptr;
        std::printf("gpm_threaded: type %d, buttons %d, x %d, y %d, modifiers %d\n",
                    static_cast<int>(event.type), event.buttons, event.x, event.y, event.modifiers);
    }
}

} // namespace

int main()
{
    // Every line reaches the test as soon as it is written.
    (void)std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Gpm_Connect request{};
    request.eventMask = GPM_MOVE | GPM_DRAG | GPM_DOWN | GPM_UP;
    request.maxMod = 0xffff;
    if (Gpm_Open(&request, 0) == -1 || gpm_fd < 0) {
        std::puts("gpm_threaded: open failed");
        return 1;
    }
    pthread_t reader{};
    if (pthread_create(&reader, nullptr, read_events, nullptr) != 0 ||
        pthread_join(reader, nullptr) != 0) {
        std::puts("gpm_threaded: thread failed");
        return 1;
    }
    std::puts("gpm_threaded: the connection ended");
    return 1;
}
