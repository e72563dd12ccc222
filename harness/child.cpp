// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The tests' children and their output: what harness.h offers of them.
#include <cstdlib>

#include <err.h>
#include <poll.h>
#include <unistd.h>

#include "harness.h"

namespace {

enum class More { read, end, timeout };

// Reads what has come of the output into pending, waiting up to timeout_ms
// for it.
More read_more(Child &child, int timeout_ms)
{
    pollfd ready{child.launched.output, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0)
        return More::timeout;
    char bytes[4096];
    const ssize_t n = read(child.launched.output, bytes, sizeof bytes);
    if (n <= 0)
        return More::end;
    child.pending.append(bytes, static_cast<std::size_t>(n));
    return More::read;
}

// What a failed test leaves running would hold the test runner's output
// open: every child goes at exit.
void arrange_to_kill_at_exit()
{
    static pid_t arranged = -1;
    if (arranged == getpid())
        return;
    arranged = getpid();
    if (std::atexit(launcher_kill_unreaped) != 0)
        warnx("cannot arrange to stop the programs it starts at exit");
}

} // namespace

Child start_child(const Launch &launch)
{
    arrange_to_kill_at_exit();
    std::string why;
    Child child{launcher_start(launch, &why), ""};
    if (!why.empty())
        warnx("%s", why.c_str());
    return child;
}

int wait_exit(Child &child, int timeout_ms)
{
    return launcher_wait_exit(child.launched, timeout_ms);
}

int stop_child(Child &child, int grace_ms)
{
    return launcher_stop(child.launched, grace_ms);
}

void signal_child(const Child &child, int signal)
{
    launcher_signal(child.launched, signal);
}

std::string read_line(Child &child, int timeout_ms)
{
    for (;;) {
        const std::size_t newline = child.pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = child.pending.substr(0, newline);
            child.pending.erase(0, newline + 1);
            return line;
        }
        const More more = read_more(child, timeout_ms);
        if (more != More::read)
            return more == More::end ? "<end>" : "<timeout>";
    }
}

std::string read_lines(Child &child, int count, int timeout_ms)
{
    std::string lines;
    for (int line = 0; line < count; ++line)
        lines += read_line(child, timeout_ms) + "\n";
    return lines;
}

std::string read_rest(Child &child, int timeout_ms)
{
    More more = More::read;
    while (more == More::read)
        more = read_more(child, timeout_ms);
    std::string rest;
    rest.swap(child.pending);
    return more == More::timeout ? rest + "<timeout>" : rest;
}
