// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Measures presslog against the stand-in server in a private /dev:
// throughput against a minimal loop, latency, the cost of waiting, memory,
// system calls and heap allocations per event. Prints every figure with its
// target. Usage: monitor_bench PRESSLOG MINIMAL_LOOP
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <err.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

constexpr int timeout_ms = 30000;
constexpr int flood_events = 200000;
constexpr int latency_events = 50;
constexpr int idle_seconds = 3;
constexpr std::size_t batch_records = 64;

double now()
{
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) / 1e9;
}

// Starts the program, under the tool where one is given, against a
// stand-in of its own, and accepts its connection.
Watch start(const std::string &program, const std::vector<std::string> &tool = {})
{
    Launch launch = launch_of(program);
    launch.argv.insert(launch.argv.begin(), tool.begin(), tool.end());
    Watch watch;
    if (!start_watch(watch, launch))
        errx(1, "%s did not connect", program.c_str());
    return watch;
}

// Reads count more lines of output, which must come.
void skip_lines(Watch &watch, int count)
{
    const std::string lines = read_lines(watch.process, count, timeout_ms);
    if (lines.find("<timeout>\n") != std::string::npos ||
        lines.find("<end>\n") != std::string::npos)
        errx(1, "the program stopped writing");
}

// Hangs up, drains the output and reaps the program.
void finish(Watch &watch)
{
    close(watch.server.client);
    (void)read_rest(watch.process, timeout_ms);
    close(watch.process.output);
    if (wait_exit(watch.process, timeout_ms) < 0)
        errx(1, "the program did not end");
    close(watch.server.listener);
    close(watch.server.terminal);
}

// Sends events as fast as the program takes them while draining its
// output; returns the seconds until its last line arrived.
double flood(const Watch &watch, int events)
{
    std::vector<char> records(static_cast<std::size_t>(events) * sizeof(Gpm_Event));
    for (int i = 0; i < events; ++i) {
        const Gpm_Event event = button_event(i % 2 == 0 ? GPM_DOWN : GPM_UP, GPM_B_LEFT, i % 3);
        std::memcpy(&records[static_cast<std::size_t>(i) * sizeof event], &event, sizeof event);
    }
    const int client = watch.server.client;
    fcntl(client, F_SETFL, O_NONBLOCK);
    std::size_t sent = 0;
    long lines = 0;
    char bytes[65536];
    const double start_time = now();
    while (lines < events) {
        const short wanted = sent < records.size() ? POLLOUT : 0;
        pollfd ready[2] = {{watch.process.output, POLLIN, 0}, {client, wanted, 0}};
        if (poll(ready, 2, timeout_ms) <= 0)
            errx(1, "the flood stalled");
        if ((ready[1].revents & POLLOUT) != 0) {
            // The library reads a record at a time and takes a part of one as
            // a failure, so records go in whole: a write this small is taken
            // whole or not at all, as the server's own are.
            const std::size_t batch =
                std::min(records.size() - sent, batch_records * sizeof(Gpm_Event));
            const ssize_t n = write(client, &records[sent], batch);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        if (ready[0].revents != 0) {
            const ssize_t n = read(watch.process.output, bytes, sizeof bytes);
            if (n <= 0)
                errx(1, "the program's output ended early");
            lines += std::count(bytes, bytes + n, '\n');
        }
    }
    return now() - start_time;
}

long number(const std::string &text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

struct Throughput {
    double events_per_second;
    long peak_kib;
};

Throughput measure_throughput(const std::string &program, int header_lines)
{
    Watch watch = start(program);
    skip_lines(watch, header_lines);
    const double seconds = flood(watch, flood_events);
    const long peak_kib = number(proc_field(watch.process.pid, "status", "VmHWM:"));
    finish(watch);
    return {flood_events / seconds, peak_kib};
}

struct Latency {
    double median_ms;
    double max_ms;
    long idle_ticks;
};

Latency measure_latency_and_idle(const std::string &program)
{
    Watch watch = start(program);
    const pid_t pid = watch.process.pid;
    skip_lines(watch, presslog_legend_lines);
    std::vector<double> delays;
    for (int i = 0; i < latency_events; ++i) {
        if (!wait_until_blocked(pid, timeout_ms))
            errx(1, "the program never waited");
        const double sent = now();
        if (!standin_send_event(watch.server.client, button_event(GPM_DOWN, 0, 0)))
            errx(1, "cannot send");
        skip_lines(watch, 1);
        delays.push_back((now() - sent) * 1000);
    }
    std::sort(delays.begin(), delays.end());
    if (!wait_until_blocked(pid, timeout_ms))
        errx(1, "the program never waited");
    const long ticks_before = cpu_ticks(pid);
    sleep(idle_seconds);
    const long idle_ticks = cpu_ticks(pid) - ticks_before;
    finish(watch);
    return {delays[delays.size() / 2], delays.back(), idle_ticks};
}

// Runs the program under a tool that writes its findings to a log file,
// floods it with events and returns the log.
std::string log_of_run(const std::string &program, std::vector<std::string> tool, int events)
{
    const std::string log = private_folder() + "/tool.log";
    for (std::string &word : tool) {
        const std::size_t at = word.find("LOG");
        if (at != std::string::npos)
            word.replace(at, 3, log);
    }
    Watch watch = start(program, tool);
    skip_lines(watch, presslog_legend_lines);
    flood(watch, events);
    finish(watch);
    std::string text = read_file(log);
    (void)std::remove(log.c_str());
    return text;
}

std::map<std::string, long> syscall_counts(const std::string &program, int events)
{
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

long heap_allocations(const std::string &program, int events)
{
    const std::string log = log_of_run(program, {"valgrind", "--log-file=LOG"}, events);
    const std::size_t at = log.find("total heap usage: ");
    if (at == std::string::npos)
        errx(1, "no heap summary from valgrind");
    return number(log.substr(at + std::strlen("total heap usage: ")));
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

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
    if (argc != 3) {
        warnx("usage: monitor_bench PRESSLOG MINIMAL_LOOP");
        return 2;
    }
    const std::string presslog = argv[1];
    const std::string minimal = argv[2];
    // A program that dies must not take the benchmark with it.
    (void)std::signal(SIGPIPE, SIG_IGN);
    print_machine();

    // Best of three, taking turns, so that both see the same machine.
    Throughput best{0, 0};
    double best_minimal = 0;
    for (int round = 0; round < 3; ++round) {
        const Throughput round_result = measure_throughput(presslog, presslog_legend_lines);
        best_minimal = std::max(best_minimal, measure_throughput(minimal, 0).events_per_second);
        if (round_result.events_per_second > best.events_per_second)
            best = round_result;
    }
    const double ratio = best.events_per_second / best_minimal;
    std::printf("throughput: presslog %.0f events/s, minimal loop %.0f events/s, ratio %.2f "
                "(%d events, best of 3; target 150000 events/s: %s; ratio 0.4: %s)\n",
                best.events_per_second, best_minimal, ratio, flood_events,
                verdict(best.events_per_second >= 150000), verdict(ratio >= 0.4));

    const Latency latency = measure_latency_and_idle(presslog);
    std::printf("latency: median %.3f ms, max %.3f ms over %d events sent one at a time "
                "(target median under 2 ms: %s)\n",
                latency.median_ms, latency.max_ms, latency_events, verdict(latency.median_ms < 2));
    std::printf("idle: %ld CPU ticks over %d s of waiting (target 0: %s)\n", latency.idle_ticks,
                idle_seconds, verdict(latency.idle_ticks == 0));
    std::printf("memory: VmHWM %ld KiB after %d events (target 4096 KiB at most: %s)\n",
                best.peak_kib, flood_events, verdict(best.peak_kib <= 4096));

    // The difference between two runs leaves out what starting costs.
    constexpr double extra_events = 10000;
    const auto few = syscall_counts(presslog, 1000);
    const auto many = syscall_counts(presslog, 11000);
    std::string calls;
    long total = 0;
    for (const auto &[name, count] : many) {
        const long extra = count - (few.count(name) != 0 ? few.at(name) : 0);
        if (name == "total" || extra == 0)
            continue;
        total += extra;
        char item[64];
        std::snprintf(item, sizeof item, " %s %.2f", name.c_str(),
                      static_cast<double>(extra) / extra_events);
        calls += item;
    }
    std::printf("system calls: %.2f per event:%s (target 3: %s)\n",
                static_cast<double>(total) / extra_events, calls.c_str(),
                verdict(static_cast<double>(total) == 3 * extra_events));

    const long allocations_10 = heap_allocations(presslog, 10);
    const long allocations_10000 = heap_allocations(presslog, 10000);
    std::printf("heap: %ld allocations for 10 events, %ld for 10000 (target the same: %s)\n",
                allocations_10, allocations_10000, verdict(allocations_10 == allocations_10000));
    return 0;
}
