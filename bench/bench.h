// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What the benchmark's figures share: the clock, a program against a bare
// server of its own (the harness's stand-in), and the flood of button
// events that it writes as fast as the program takes them. Each file
// prints one group of figures, each figure with its target.
#ifndef BENCH_BENCH_H
#define BENCH_BENCH_H

#include <string>
#include <vector>

#include "harness.h"

struct VTerm;

constexpr int timeout_ms = 30000;

// Seconds on the monotonic clock.
double seconds_now();
const char *verdict(bool met);

// Starts the program, under the tool where one is given, against a bare
// server of its own, and accepts its connection; exits when it cannot.
Watch start(const std::string &program, const std::vector<std::string> &tool = {});
// Reads count more lines of output, which must come.
void skip_lines(Watch &watch, int count);
// Hangs up, drains the output and reaps the program.
void finish(Watch &watch);

// The flood's event of the given number: presses and releases of the left
// button, in turn.
Gpm_Event flood_event(int number);
// Sends that many events as fast as the program takes them while draining
// its output, into the screen where one is kept; returns the seconds until
// its last line arrived.
double flood(const Watch &watch, int events, VTerm *screen = nullptr);

// kept_screen.cpp: a terminal's screen, 80 by 25, kept by libvterm.
VTerm *open_kept_screen();
void feed_kept_screen(VTerm *terminal, const char *bytes, std::size_t size);
void close_kept_screen(VTerm *terminal);

struct Throughput {
    double events_per_second;
    long peak_kib; // VmHWM after the flood
};
// Starts the program, skips the lines it writes before any event and
// floods it.
Throughput measure_throughput(const std::string &program, int header_lines, int events);
// The same, with the program's output on a terminal, as gpm-standin --tty
// gives it one: what a terminal costs the program, whatever its server;
// and one that keeps its screen, as a person's terminal does.
Throughput measure_throughput_on_terminal(const std::string &program, int header_lines, int events,
                                          bool keeping_screen = false);

// The figures of presslog against the bare server: throughput, latency,
// the cost of waiting, memory, system calls and heap allocations.
void print_monitor_figures(const std::string &presslog, const std::string &minimal);
// The replay rate of gpm-standin, with and without --tty and with the
// screen kept, against the bare server's; of a reference gpm-standin too,
// where one is given.
void print_replay_figures(const std::string &presslog, const std::string &gpm_standin,
                          const std::string &reference);
// How fast gpm-standin's screen takes a flood of console 1, against a
// terminal that keeps its screen.
void print_console_figures(const std::string &gpm_standin, const std::string &flood);

#endif
