// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The notes on the command, written once it has stopped so that its own
// lines read as one block, and gpm-standin's exit status.
#ifndef GPM_STANDIN_REPORT_H
#define GPM_STANDIN_REPORT_H

#include <string>
#include <vector>

#include "replay.h"

struct Outcome {
    const char *command = nullptr; // as it was given
    Ending ending = Ending::complete;
    int status = 0;         // the command's
    bool by_itself = false; // it had ended before it was asked to stop
};

// The status of a replay that a wait or a click ended, its text not shown
// in time, as timeout(1) says that its time ran out.
constexpr int unseen_status = 124;

// Writes the notes and says how the command and the replay ended; returns
// gpm-standin's exit status.
int report(const Outcome &outcome, const Replay &replay);

#endif
