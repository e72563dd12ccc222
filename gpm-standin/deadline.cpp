// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Deadlines: what deadline.h offers.
#include "deadline.h"

#include <algorithm>
#include <climits>

#include "options.h"

int ms_until(Clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

Clock::time_point in_seconds(double count)
{
    return Clock::now() + std::chrono::milliseconds(milliseconds_of(count));
}
