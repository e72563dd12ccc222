// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// presslog's figures against the bare server: throughput against a
// minimal loop, latency, the cost of waiting, memory, system calls and
// heap allocations per event.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <err.h>
#include <unistd.h>

#include "bench.h"

namespace {

// The flood behind the throughput figure; the memory figure reports the VmHWM read after one of
// these floods.
constexpr int flood_events = 200000;
constexpr int latency_events = 50;
constexpr int idle_seconds = 3;

// Parses leading decimal digits after any spaces; text that starts with no digit gives 0.
long number(const std::string &text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// Best of three, taking turns, so that both see the same machine. Returns
// presslog's best, whose memory is reported too.
Throughput print_throughput(const std::string &presslog, const std::string &minimal)
{
    // Zeroed so that the first round's result, whatever its rate, replaces it.
    Throughput best{0, 0};
    double best_minimal = 0;
    for (int round = 0; round < 3; ++round) {
        const Throughput round_result =
            measure_throughput(presslog, presslog_legend_lines, flood_events);
        // The minimal loop writes nothing before its first event, so no header lines are skipped
        // for it.
        best_minimal =
            std::max(best_minimal, measure_throughput(minimal, 0, flood_events).events_per_second);
        // The whole result of the fastest round is kept, so the peak memory reported is that
        // round's, not the highest seen.
        if (round_result.events_per_second > best.events_per_second)
            best = round_result;
    }
    // For example, 160000 events/s against 320000 gives 0.50, which meets the 0.4 target.
    const double ratio = best.events_per_second / best_minimal;
    std::printf("throughput: presslog %.0f events/s, minimal loop %.0f events/s, ratio %.2f "
                "(%d events, best of 3; target 150000 events/s: %s; ratio 0.4: %s)\n",
                best.events_per_second, best_minimal, ratio, flood_events,
                verdict(best.events_per_second >= 150000), verdict(ratio >= 0.4));
    return best;
}

struct Latency {
    double median_ms;
    double max_ms;
    long idle_ticks;
};

// Sends events one at a time, each only once the program is waiting, so every delay covers waking
// the program from its wait, up to the line it writes for that event.
Latency measure_latency_and_idle(const std::string &program)
{
    Watch watch = start(program);
    const pid_t pid = watch.process.launched.pid;
    skip_lines(watch, presslog_legend_lines);
    std::vector<double> delays;
    for (int i = 0; i < latency_events; ++i) {
        if (!wait_until_blocked(pid, timeout_ms))
            errx(1, "the program never waited");
        const double sent = seconds_now();
        if (!send_event(watch.server.client, button_event(GPM_DOWN, 0, 0)))
            errx(1, "cannot send");
        skip_lines(watch, 1);
        delays.push_back((seconds_now() - sent) * 1000);
    }
    // Sorted so that the median is the element at size/2; with 50 delays that is index 25, the
    // upper of the two middle ones.
    std::sort(delays.begin(), delays.end());
    // The idle figure starts only once the program waits again after the last event, so handling
    // that event is not counted.
    if (!wait_until_blocked(pid, timeout_ms))
        errx(1, "the program never waited");
    const long ticks_before = cpu_ticks(pid);
    sleep(idle_seconds);
    const long idle_ticks = cpu_ticks(pid) - ticks_before;
    finish(watch);
    return {delays[delays.size() / 2], delays.back(), idle_ticks};
}

void print_latency_and_idle(const std::string &presslog)
{
    const Latency latency = measure_latency_and_idle(presslog);
    std::printf("latency: median %.3f ms, max %.3f ms over %d events sent one at a time "
                "(target median under 2 ms: %s)\n",
                latency.median_ms, latency.max_ms, latency_events, verdict(latency.median_ms < 2));
    std::printf("idle: %ld CPU ticks over %d s of waiting (target 0: %s)\n", latency.idle_ticks,
                idle_seconds, verdict(latency.idle_ticks == 0));
}

// Runs the program under a tool that writes its findings to a log file,
// floods it with events and returns the log.
std::string log_of_run(const std::string &program, std::vector<std::string> tool, int events)
{
    // Each run of the tool reuses this path; the log is removed once read.
    const std::string log = private_folder() + "/tool.log";
    for (std::string &word : tool) {
        // Only the first LOG in a word is replaced, so "--log-file=LOG" becomes "--log-file="
        // followed by the log's path.
        const std::size_t at = word.find("LOG");
        if (at != std::string::npos)
            word.replace(at, 3, log);
    }
    Watch watch = start(program, tool);
    skip_lines(watch, presslog_legend_lines);
    flood(watch, events);
    finish(watch);
    std::string text = file_text(log);
    (void)std::remove(log.c_str());
    return text;
}

std::map<std::string, long> syscall_counts(const std::string &program, int events)
{
    // In strace's -c table only data rows start with a digit; the errors column may be blank, so a
    // row has five or six words, with the call count at index 3 and the call's name last.
    std::istringstream table(log_of_run(program, {"strace", "-f", "-c", "-o", "LOG"}, events));
    std::map<std::string, long> counts;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.size() >= 5 && std::isdigit(static_cast<unsigned char>(words[0][0])) != 0)
            counts[words.back()] = number(words[3]);
    }
    return counts;
}

// The difference between two runs leaves out what starting costs.
void print_system_calls(const std::string &presslog)
{
    // 11000 events less 1000 events: the start-up calls, the same in both runs, cancel out. For
    // example, 12000 reads against 2000 gives 1.00 read per event.
    constexpr double extra_events = 10000;
    const auto few = syscall_counts(presslog, 1000);
    const auto many = syscall_counts(presslog, 11000);
    std::string calls;
    long total = 0;
    for (const auto &[name, count] : many) {
        // A call that only the longer run made counts from zero.
        const long extra = count - (few.count(name) != 0 ? few.at(name) : 0);
        // The total row would count every call twice.
        if (name == "total" || extra == 0)
            continue;
        total += extra;
        char item[64];
        std::snprintf(item, sizeof item, " %s %.2f", name.c_str(),
                      static_cast<double>(extra) / extra_events);
        calls += item;
    }
    // The target is met only when the extra calls come to exactly 30000, three per event.
    std::printf("system calls: %.2f per event:%s (target 3: %s)\n",
                static_cast<double>(total) / extra_events, calls.c_str(),
                verdict(static_cast<double>(total) == 3 * extra_events));
}

long heap_allocations(const std::string &program, int events)
{
    const std::string log = log_of_run(program, {"valgrind", "--log-file=LOG"}, events);
    const std::size_t at = log.find("total heap usage: ");
    if (at == std::string::npos)
        errx(1, "no heap summary from valgrind");
    // Parses the count right after the label; number stops at the first character that is not a
    // digit.
    return number(log.substr(at + std::strlen("total heap usage: ")));
}

void print_heap(const std::string &presslog)
{
    // The same count for 10 events and for 10000 events means the program allocated nothing per
    // event.
    const long allocations_10 = heap_allocations(presslog, 10);
    const long allocations_10000 = heap_allocations(presslog, 10000);
    std::printf("heap: %ld allocations for 10 events, %ld for 10000 (target the same: %s)\n",
                allocations_10, allocations_10000, verdict(allocations_10 == allocations_10000));
}

} // namespace

void print_monitor_figures(const std::string &presslog, const std::string &minimal)
{
    // Runs first because the memory line below uses the peak of its best round.
    const Throughput best = print_throughput(presslog, minimal);
    print_latency_and_idle(presslog);
    std::printf("memory: VmHWM %ld KiB after %d events (target 4096 KiB at most: %s)\n",
                best.peak_kib, flood_events, verdict(best.peak_kib <= 4096));
    print_system_calls(presslog);
    print_heap(presslog);
}
