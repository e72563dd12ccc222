// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Starting a child, waiting for it and stopping it: what launcher.h offers
// of them.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher.h"
#include "spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

// Through the system calls: glibc 2.36's <sys/pidfd.h> cannot be used
// from C++.
int open_pidfd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void signal_through(int pidfd, int signal)
{
    (void)syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// Children not reaped yet: only these may still be signalled. A forked
// child's copy is its parent's, not its own.
std::vector<LauncherChild> unreaped;
pid_t owner = -1;

void forget(const LauncherChild &child)
{
    std::erase_if(unreaped, [&](const LauncherChild &known) { return known.pid == child.pid; });
}

// A signal for this process, such as gpm-standin's SIGINT, must not be
// taken for the end of the wait, nor make it start anew.
bool ended_within(int pidfd, int timeout_ms)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd ended{pidfd, POLLIN, 0};
    for (;;) {
        int left = -1;
        if (timeout_ms >= 0) {
            const auto rest =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = static_cast<int>(std::clamp<long long>(rest, 0, INT_MAX));
        }
        const int ready = poll(&ended, 1, left);
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

} // namespace

void launcher_kill_unreaped()
{
    if (owner != getpid())
        return;
    for (LauncherChild &child : std::vector<LauncherChild>(unreaped))
        launcher_kill(child);
}

LauncherChild launcher_start(const Launch &launch, std::string *why)
{
    if (owner != getpid()) {
        unreaped.clear();
        owner = getpid();
    }
    const LauncherSpawned spawned = launcher_spawn(launch, why);
    if (spawned.pid < 0)
        return {};
    LauncherChild child{spawned.pid, open_pidfd(spawned.pid), spawned.output};
    if (child.pidfd < 0) {
        // Not to be signalled safely, so not to be run at all. Not yet
        // reaped, its pid is still its own.
        launcher_fail(why, "cannot open a pidfd for " + launch.argv[0]);
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        close(spawned.report);
        if (child.output >= 0)
            close(child.output);
        return {};
    }
    unreaped.push_back(child);
    *why = launcher_take_report(launch, spawned.report);
    return child;
}

int launcher_wait_exit(LauncherChild &child, int timeout_ms)
{
    if (child.pid <= 0 || !ended_within(child.pidfd, timeout_ms))
        return -1;
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    forget(child);
    close(child.pidfd);
    child.pidfd = -1;
    child.pid = -1;
    return launcher_status_code(status);
}

int launcher_stop(LauncherChild &child, int grace_ms)
{
    if (child.pid <= 0)
        return -1;
    signal_through(child.pidfd, SIGTERM);
    const int status = launcher_wait_exit(child, grace_ms);
    if (status >= 0)
        return status;
    launcher_kill(child);
    return 128 + SIGKILL;
}

void launcher_kill(LauncherChild &child)
{
    if (child.pid <= 0)
        return;
    signal_through(child.pidfd, SIGKILL);
    (void)launcher_wait_exit(child, -1);
}

void launcher_signal(const LauncherChild &child, int signal)
{
    if (child.pid > 0)
        signal_through(child.pidfd, signal);
}
