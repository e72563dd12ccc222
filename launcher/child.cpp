// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Starting a child, waiting for it and stopping it: what launcher.h offers
// of them. Every child not reaped yet is killed when this process exits.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <err.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher.h"
#include "spawn.h"

namespace {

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

// Children not reaped yet: only these may still be signalled.
std::vector<Child> unreaped;
pid_t owner = -1;

// What a failed test leaves running would hold the test runner's output
// open. A forked child that exits must not take its parent's children.
void kill_at_exit()
{
    if (getpid() == owner)
        kill_unreaped_children();
}

void arrange_to_kill_at_exit()
{
    if (owner == getpid())
        return;
    owner = getpid();
    if (std::atexit(kill_at_exit) != 0)
        warnx("cannot arrange to stop the programs it starts at exit");
}

void forget(const Child &child)
{
    std::erase_if(unreaped, [&](const Child &known) { return known.pid == child.pid; });
}

// A signal for this process, such as gpm-standin's SIGINT, must not be
// taken for the end of the wait.
bool ended_within(int pidfd, int timeout_ms)
{
    pollfd ended{pidfd, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&ended, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

} // namespace

void kill_unreaped_children()
{
    for (Child &child : std::vector<Child>(unreaped))
        kill_child(child);
}

Child start_child(const Launch &launch)
{
    arrange_to_kill_at_exit();
    const Spawned spawned = spawn(launch);
    if (spawned.pid < 0)
        return {};
    Child child;
    child.pid = spawned.pid;
    child.pidfd = open_pidfd(spawned.pid);
    child.output = spawned.output;
    if (child.pidfd < 0) {
        // Not to be signalled safely, so not to be run at all. Not yet
        // reaped, its pid is still its own.
        warn("pidfd_open");
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        close(spawned.report);
        if (child.output >= 0)
            close(child.output);
        return {};
    }
    unreaped.push_back(child);
    report_failure(launch, spawned.report);
    return child;
}

int wait_exit(Child &child, int timeout_ms)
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
    return status_code(status);
}

int stop_child(Child &child, int grace_ms)
{
    if (child.pid <= 0)
        return -1;
    signal_through(child.pidfd, SIGTERM);
    const int status = wait_exit(child, grace_ms);
    if (status >= 0)
        return status;
    kill_child(child);
    return 128 + SIGKILL;
}

void kill_child(Child &child)
{
    if (child.pid <= 0)
        return;
    signal_through(child.pidfd, SIGKILL);
    (void)wait_exit(child, -1);
}

void signal_child(const Child &child, int signal)
{
    if (child.pid > 0)
        signal_through(child.pidfd, signal);
}
