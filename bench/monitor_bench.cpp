// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Measures presslog against the stand-in server in a private /dev:
// throughput against a minimal loop, latency, the cost of waiting, memory,
// system calls and heap allocations per event; gpm-standin's replay rate
// to presslog, against the same server's, with a reference gpm-standin's
// where one is given; and how fast gpm-standin's screen takes a flood of
// console 1. Prints every figure with its target.
// Usage: monitor_bench PRESSLOG MINIMAL_LOOP GPM_STANDIN CONSOLE_FLOOD
//                      [REFERENCE_GPM_STANDIN]
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <err.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "bench.h"

namespace {

void print_machine()
{
    utsname system{};
    uname(&system);
    std::string cpu = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    std::printf("machine: %s, %ld cores, Linux %s\n", cpu.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
                system.release);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        warnx("usage: monitor_bench PRESSLOG MINIMAL_LOOP GPM_STANDIN CONSOLE_FLOOD "
              "[REFERENCE_GPM_STANDIN]");
        return 2;
    }
    // A program that dies must not take the benchmark with it.
    (void)std::signal(SIGPIPE, SIG_IGN);
    print_machine();
    print_monitor_figures(argv[1], argv[2]);
    print_replay_figures(argv[1], argv[3], argc == 6 ? argv[5] : "");
    print_console_figures(argv[3], argv[4]);
    return 0;
}
