// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Linked with --wrap=time into a test build only: the clock reads the
// comma-separated times in TEST_CLOCK one after another, then stays at the
// last, so that tests can set it back or far ahead.
#include <cstdlib>
#include <ctime>

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's name
extern "C" time_t __real_time(time_t *result);

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's name
extern "C" time_t __wrap_time(time_t *result)
{
    static const char *next = std::getenv("TEST_CLOCK");
    static time_t now = __real_time(nullptr);
    if (next != nullptr && *next != '\0') {
        char *end = nullptr;
        now = static_cast<time_t>(std::strtoll(next, &end, 10));
        next = *end == ',' ? end + 1 : end;
    }
    if (result != nullptr)
        *result = now;
    return now;
}
