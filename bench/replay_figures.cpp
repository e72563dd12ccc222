// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The replay rate: gpm-standin replaying the flood's events with no delay
// to presslog, with and without --tty, and with the screen kept, against
// the bare server writing them in the same run. A test of another program
// must never be slowed by its server, so the ratio must not fall below
// what it was; nor by the screen, so with it kept the ratio must stay
// near what --tty's is.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <err.h>
#include <poll.h>
#include <unistd.h>

#include "bench.h"

namespace {

constexpr int replay_events = 100000;
constexpr int rounds = 3;
// The ratio of gpm-standin before it held a stack of connections and had
// --tty (commit 327e2ea), the median of six runs; docs/PERFORMANCE.md says
// how it was measured.
constexpr double reference_ratio = 0.69;
// With the screen kept, the ratio to the bare writer to a terminal, at
// least this share of the --tty ratio of gpm-standin as it was before it
// kept a screen: the reference's in the same run where there is one, or
// else the median of the three runs docs/PERFORMANCE.md recorded of that
// gpm-standin (commit 55cb6c1, whose replay 132e4bb kept as it was).
constexpr double screen_share = 0.9;
constexpr double before_screen_tty_ratio = 0.99;

struct Replayer {
    std::string label;
    std::vector<std::string> argv; // gpm-standin and its options
    // presslog's lines go to console 1, not to gpm-standin's output.
    bool lines_on_console = false;
    double best_seconds = std::numeric_limits<double>::infinity(); // of the whole session
    // Of a session of one event: the start and the end alone.
    double best_start_seconds = std::numeric_limits<double>::infinity();
};

// A session of the flood's first count events, with no delay, in the
// private folder; returns its path.
std::string write_session(int count)
{
    std::string path = private_folder() + "/flood-" + std::to_string(count) + ".session";
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        err(1, "cannot write %s", path.c_str());
    for (int i = 0; i < count; ++i) {
        const Gpm_Event event = flood_event(i);
        std::fprintf(file, "0 %d %d %d %d %d %d %d\n", static_cast<int>(event.type), event.buttons,
                     event.x, event.y, event.dx, event.dy, event.clicks);
    }
    if (std::ferror(file) != 0 || std::fclose(file) != 0)
        err(1, "cannot write %s", path.c_str());
    return path;
}

struct Drained {
    long lines = 0;
    std::string tail; // the last bytes, for a failure's message
};

void take(Drained *drained, const char *bytes, std::size_t size)
{
    constexpr std::size_t kept = 1024;
    drained->lines += std::count(bytes, bytes + size, '\n');
    drained->tail.append(bytes, size);
    if (drained->tail.size() > kept)
        drained->tail.erase(0, drained->tail.size() - kept);
}

// Reads the child's output until the child ends.
void drain_until_end(Child &child, Drained *drained)
{
    char bytes[65536];
    int output = child.launched.output;
    for (;;) {
        pollfd ready[2] = {{child.launched.pidfd, POLLIN, 0}, {output, POLLIN, 0}};
        if (poll(ready, 2, timeout_ms) <= 0)
            errx(1, "the replay stalled");
        if (ready[0].revents != 0)
            return;
        const ssize_t n = read(output, bytes, sizeof bytes);
        if (n > 0)
            take(drained, bytes, static_cast<std::size_t>(n));
        else
            output = -1; // its end: only the child's is waited for now
    }
}

// Replays the session to presslog; returns the seconds from gpm-standin's
// start to its end. Every event's line must have come, and status 0.
double time_replay(const Replayer &replayer, const std::string &presslog,
                   const std::string &session, int events)
{
    Launch launch;
    launch.argv = replayer.argv;
    launch.argv.insert(launch.argv.end(), {session, presslog});
    // An input that ends, which gpm-standin then stops reading.
    launch.input = LaunchInput::null;
    launch.errors = LaunchErrors::to_output;
    const double start_time = seconds_now();
    Child child = start_child(launch);
    if (child.launched.pid < 0)
        errx(1, "cannot start %s", launch.argv[0].c_str());
    Drained drained;
    drain_until_end(child, &drained);
    const double seconds = seconds_now() - start_time;
    const std::string rest = read_rest(child, timeout_ms);
    take(&drained, rest.data(), rest.size());
    close(child.launched.output);
    const int status = wait_exit(child, timeout_ms);
    // On console 1, the lines are not seen here; gpm-standin's 0 says that
    // presslog read every event and then waited for more.
    const bool all_lines = replayer.lines_on_console
                               ? drained.tail.find("sent " + std::to_string(events) +
                                                   ", dropped 0") != std::string::npos
                               : drained.lines >= events + presslog_legend_lines;
    if (status != 0 || !all_lines)
        errx(1, "%s: status %d and %ld lines, not 0 and %d; it said:\n%s", replayer.label.c_str(),
             status, drained.lines, events + presslog_legend_lines, drained.tail.c_str());
    return seconds;
}

// Events a second once the start and the end are left out: those of the
// session of one event.
double rate(const Replayer &replayer)
{
    return (replay_events - 1) / (replayer.best_seconds - replayer.best_start_seconds);
}

// The bare writer's rates: to presslog writing to a pipe, and to one
// writing to a terminal, as under --tty.
struct Writer {
    double to_pipe = 0;
    double to_terminal = 0;
    double to_screen = 0; // a terminal that keeps its screen
};

void print_rates(const std::vector<Replayer> &replayers, const Writer &writer)
{
    const Replayer &plain = replayers[0];
    const Replayer &tty = replayers[1];
    const double ratio = rate(plain) / writer.to_pipe;
    const double tty_ratio = rate(tty) / writer.to_terminal;
    std::printf("replay: gpm-standin %.0f events/s, bare writer %.0f events/s, ratio %.2f; "
                "with --tty %.0f events/s, bare writer to presslog on a terminal %.0f "
                "events/s, ratio %.2f (%d events, start-up %.3f s and %.3f s left out, best of "
                "%d; target ratio %.2f: %s; with --tty: %s)\n",
                rate(plain), writer.to_pipe, ratio, rate(tty), writer.to_terminal, tty_ratio,
                replay_events, plain.best_start_seconds, tty.best_start_seconds, rounds,
                reference_ratio, verdict(ratio >= reference_ratio),
                verdict(tty_ratio >= reference_ratio));
    const Replayer &screen = replayers[2];
    const double screen_ratio = rate(screen) / writer.to_terminal;
    const double before_tty_ratio =
        replayers.size() > 4 ? rate(replayers[4]) / writer.to_terminal : before_screen_tty_ratio;
    std::printf("replay with the screen kept (--screen /dev/null, no --tty): %.0f events/s, "
                "ratio %.2f to the bare writer to presslog on a terminal, %.2f of the --tty ratio "
                "%.2f before the screen (%s; target at least %.2f: %s), %.2f of this build's; "
                "bare writer to presslog on a terminal that keeps its screen %.0f events/s, "
                "ratio %.2f (start-up %.3f s left out)\n",
                rate(screen), screen_ratio, screen_ratio / before_tty_ratio, before_tty_ratio,
                replayers.size() > 4 ? "the reference's" : "recorded", screen_share,
                verdict(screen_ratio >= screen_share * before_tty_ratio), screen_ratio / tty_ratio,
                writer.to_screen, rate(screen) / writer.to_screen, screen.best_start_seconds);
    if (replayers.size() < 5)
        return;
    const Replayer &reference = replayers[3];
    std::printf("replay, reference gpm-standin: %.0f events/s, ratio %.2f; with --tty %.0f "
                "events/s, ratio %.2f (start-up %.3f s and %.3f s left out)\n",
                rate(reference), rate(reference) / writer.to_pipe, rate(replayers[4]),
                before_tty_ratio, reference.best_start_seconds, replayers[4].best_start_seconds);
}

} // namespace

void print_replay_figures(const std::string &presslog, const std::string &gpm_standin,
                          const std::string &reference)
{
    const std::string session = write_session(replay_events);
    const std::string one_event = write_session(1);
    // presslog's lines on console 1 and the screen: what a session's wait
    // or click has, but its snapshots dropped.
    std::vector<Replayer> replayers = {
        {"gpm-standin", {gpm_standin}},
        {"gpm-standin --tty", {gpm_standin, "--tty"}},
        {"gpm-standin --screen", {gpm_standin, "--screen", "/dev/null"}, true}};
    if (!reference.empty()) {
        replayers.push_back({"the reference gpm-standin", {reference}});
        replayers.push_back({"the reference gpm-standin --tty", {reference, "--tty"}});
    }
    // Taking turns, so that all see the same machine.
    Writer writer;
    for (int round = 0; round < rounds; ++round) {
        writer.to_pipe = std::max(
            writer.to_pipe,
            measure_throughput(presslog, presslog_legend_lines, replay_events).events_per_second);
        writer.to_terminal =
            std::max(writer.to_terminal,
                     measure_throughput_on_terminal(presslog, presslog_legend_lines, replay_events)
                         .events_per_second);
        writer.to_screen = std::max(
            writer.to_screen,
            measure_throughput_on_terminal(presslog, presslog_legend_lines, replay_events, true)
                .events_per_second);
        for (Replayer &replayer : replayers) {
            replayer.best_seconds = std::min(
                replayer.best_seconds, time_replay(replayer, presslog, session, replay_events));
            replayer.best_start_seconds = std::min(replayer.best_start_seconds,
                                                   time_replay(replayer, presslog, one_event, 1));
        }
    }
    print_rates(replayers, writer);
}
