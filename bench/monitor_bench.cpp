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

#include "standin.h"
#include "testkit.h"

namespace {

constexpr int console = 9;
constexpr int timeout_ms = 30000;
constexpr int flood_events = 200000;
constexpr int latency_events = 50;
constexpr int idle_seconds = 3;
constexpr int legend_lines = 4;
constexpr std::size_t batch_records = 64;

double now()
{
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) / 1e9;
}

struct Connected {
    Child child;
    int client = -1;
};

// Starts argv on the console with its output on a pipe and accepts its
// connection.
Connected start(int listener, const std::vector<std::string> &argv)
{
    Launch launch;
    launch.argv = argv;
    launch.console = "/dev/tty" + std::to_string(console);
    Connected connected{start_child(launch)};
    connected.client = standin_accept(listener, timeout_ms, connected.child.pidfd);
    StandinRequest request{};
    if (connected.client < 0 || !standin_read_request(connected.client, &request, timeout_ms))
        errx(1, "the program did not connect");
    return connected;
}

// Reads output until count more lines have come.
void read_lines(Connected &connected, int count)
{
    for (int line = 0; line < count; ++line) {
        const std::string text = read_line(connected.child, timeout_ms);
        if (text == "<timeout>" || text == "<end>")
            errx(1, "the program stopped writing");
    }
}

// Hangs up, drains the output and reaps the program.
void finish(Connected &connected)
{
    close(connected.client);
    (void)read_rest(connected.child, timeout_ms);
    close(connected.child.output);
    if (wait_exit(connected.child, timeout_ms) < 0)
        errx(1, "the program did not end");
}

// Sends events as fast as the program takes them while draining its
// output; returns the seconds until its last line arrived.
double flood(const Connected &connected, int events)
{
    std::vector<char> records(static_cast<std::size_t>(events) * sizeof(Gpm_Event));
    for (int i = 0; i < events; ++i) {
        Gpm_Event event{};
        event.type = (i % 2 == 0) ? GPM_DOWN : GPM_UP;
        event.buttons = GPM_B_LEFT;
        event.clicks = i % 3;
        std::memcpy(&records[static_cast<std::size_t>(i) * sizeof event], &event, sizeof event);
    }
    fcntl(connected.client, F_SETFL, O_NONBLOCK);
    std::size_t sent = 0;
    long lines = 0;
    char bytes[65536];
    const double start_time = now();
    while (lines < events) {
        const short wanted = sent < records.size() ? POLLOUT : 0;
        pollfd ready[2] = {{connected.child.output, POLLIN, 0}, {connected.client, wanted, 0}};
        if (poll(ready, 2, timeout_ms) <= 0)
            errx(1, "the flood stalled");
        if ((ready[1].revents & POLLOUT) != 0) {
            // The library reads a record at a time and takes a part of one as
            // a failure, so records go in whole: a write this small is taken
            // whole or not at all, as the server's own are.
            const std::size_t batch =
                std::min(records.size() - sent, batch_records * sizeof(Gpm_Event));
            const ssize_t n = write(connected.client, &records[sent], batch);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        if (ready[0].revents != 0) {
            const ssize_t n = read(connected.child.output, bytes, sizeof bytes);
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

Throughput measure_throughput(int listener, const std::string &program, int header_lines)
{
    Connected connected = start(listener, {program});
    read_lines(connected, header_lines);
    const double seconds = flood(connected, flood_events);
    const long peak_kib = number(proc_field(connected.child.pid, "status", "VmHWM:"));
    finish(connected);
    return {flood_events / seconds, peak_kib};
}

struct Latency {
    double median_ms;
    double max_ms;
    long idle_ticks;
};

Latency measure_latency_and_idle(int listener, const std::string &program)
{
    Connected connected = start(listener, {program});
    const pid_t pid = connected.child.pid;
    read_lines(connected, legend_lines);
    std::vector<double> delays;
    for (int i = 0; i < latency_events; ++i) {
        if (!wait_until_blocked(pid, timeout_ms))
            errx(1, "the program never waited");
        Gpm_Event event{};
        event.type = GPM_DOWN;
        const double sent = now();
        if (!standin_send_event(connected.client, event))
            errx(1, "cannot send");
        read_lines(connected, 1);
        delays.push_back((now() - sent) * 1000);
    }
    std::sort(delays.begin(), delays.end());
    if (!wait_until_blocked(pid, timeout_ms))
        errx(1, "the program never waited");
    const long ticks_before = cpu_ticks(pid);
    sleep(idle_seconds);
    const long idle_ticks = cpu_ticks(pid) - ticks_before;
    finish(connected);
    return {delays[delays.size() / 2], delays.back(), idle_ticks};
}

// Runs the program under a tool that writes its findings to a log file,
// floods it with events and returns the log.
std::string log_of_run(int listener, std::vector<std::string> argv, int events)
{
    const std::string log = private_folder() + "/tool.log";
    for (std::string &word : argv) {
        const std::size_t at = word.find("LOG");
        if (at != std::string::npos)
            word.replace(at, 3, log);
    }
    Connected connected = start(listener, argv);
    read_lines(connected, legend_lines);
    flood(connected, events);
    finish(connected);
    std::string text = read_file(log);
    (void)std::remove(log.c_str());
    return text;
}

std::map<std::string, long> syscall_counts(int listener, const std::string &program, int events)
{
    std::istringstream table(
        log_of_run(listener, {"strace", "-f", "-c", "-o", "LOG", program}, events));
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

long heap_allocations(int listener, const std::string &program, int events)
{
    const std::string log = log_of_run(listener, {"valgrind", "--log-file=LOG", program}, events);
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
        std::fputs("usage: monitor_bench PRESSLOG MINIMAL_LOOP\n", stderr);
        return 2;
    }
    const std::string presslog = argv[1];
    const std::string minimal = argv[2];
    if (!standin_make_private_dev() || standin_add_console_terminal(console) < 0)
        return 1;
    const int listener = standin_listen();
    if (listener < 0)
        return 1;
    // A program that dies must not take the benchmark with it.
    (void)std::signal(SIGPIPE, SIG_IGN);
    print_machine();

    // Best of three, taking turns, so that both see the same machine.
    Throughput best{0, 0};
    double best_minimal = 0;
    for (int round = 0; round < 3; ++round) {
        const Throughput round_result = measure_throughput(listener, presslog, legend_lines);
        best_minimal =
            std::max(best_minimal, measure_throughput(listener, minimal, 0).events_per_second);
        if (round_result.events_per_second > best.events_per_second)
            best = round_result;
    }
    const double ratio = best.events_per_second / best_minimal;
    std::printf("throughput: presslog %.0f events/s, minimal loop %.0f events/s, ratio %.2f "
                "(%d events, best of 3; target 150000 events/s: %s; ratio 0.4: %s)\n",
                best.events_per_second, best_minimal, ratio, flood_events,
                verdict(best.events_per_second >= 150000), verdict(ratio >= 0.4));

    const Latency latency = measure_latency_and_idle(listener, presslog);
    std::printf("latency: median %.3f ms, max %.3f ms over %d events sent one at a time "
                "(target median under 2 ms: %s)\n",
                latency.median_ms, latency.max_ms, latency_events, verdict(latency.median_ms < 2));
    std::printf("idle: %ld CPU ticks over %d s of waiting (target 0: %s)\n", latency.idle_ticks,
                idle_seconds, verdict(latency.idle_ticks == 0));
    std::printf("memory: VmHWM %ld KiB after %d events (target 4096 KiB at most: %s)\n",
                best.peak_kib, flood_events, verdict(best.peak_kib <= 4096));

    // The difference between two runs leaves out what starting costs.
    constexpr double extra_events = 10000;
    const auto few = syscall_counts(listener, presslog, 1000);
    const auto many = syscall_counts(listener, presslog, 11000);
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

    const long allocations_10 = heap_allocations(listener, presslog, 10);
    const long allocations_10000 = heap_allocations(listener, presslog, 10000);
    std::printf("heap: %ld allocations for 10 events, %ld for 10000 (target the same: %s)\n",
                allocations_10, allocations_10000, verdict(allocations_10 == allocations_10000));
    return 0;
}
