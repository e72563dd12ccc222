// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The time stamp that starts every event line.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "monitor.h"

// The time of the previous event line; 0 before the first, so the first
// delta is the time itself.
static std::int64_t last_event_time = 0;

void write_event_stamp()
{
    const std::int64_t now = std::time(nullptr);
    // The delta is narrowed to 32 bits, wrapping; the time itself is not.
    const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                 static_cast<std::uint32_t>(last_event_time));
    last_event_time = now;
    std::printf("[%jd] delta: %ds", static_cast<intmax_t>(now), static_cast<int>(delta));
}
