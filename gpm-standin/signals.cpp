// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The signals gpm-standin takes: what signals.h offers.
#include "signals.h"
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Self-pipes: a handler writes a byte, a wait sees it.
int stop_pipe[2] = {-1, -1};
int window_pipe[2] = {-1, -1};
volatile std::sig_atomic_t stop_signal_seen = 0;

void write_byte(int fd)
{
    const int saved_errno = errno;
    if (write(fd, "", 1) < 0) {
        // Full: it is readable already.
    }
    errno = saved_errno;
}

void note_stop_signal(int signal)
{
    stop_signal_seen = signal;
    write_byte(stop_pipe[1]);
}

void note_window_change(int /*signal*/)
{
    write_byte(window_pipe[1]);
}

// Any other signal that ends gpm-standin puts the terminal's modes back
// first, then ends it as it would have.
void restore_and_end(int signal)
{
    terminal_restore_modes();
    (void)raise(signal);
}

// The signals whose default is to end the process, but those it takes
// and SIGPIPE, which it ignores.
bool ends_the_process(int signal)
{
    constexpr int others[] = {SIGKILL, SIGSTOP,  SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGCONT,
                              SIGURG,  SIGWINCH, SIGPIPE, SIGTERM, SIGINT,  SIGHUP};
    return std::none_of(std::begin(others), std::end(others),
                        [signal](int other) { return signal == other; });
}

// One that the caller ignores stays ignored; the C library's own refuse.
void restore_before_ending()
{
    struct sigaction ending {};
    ending.sa_handler = restore_and_end;
    ending.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    (void)sigemptyset(&ending.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (ends_the_process(signal) && sigaction(signal, nullptr, &current) == 0 &&
            current.sa_handler == SIG_DFL)
            (void)sigaction(signal, &ending, nullptr);
    }
}

bool handle(int signal, void (*handler)(int))
{
    struct sigaction caught {};
    caught.sa_handler = handler;
    (void)sigemptyset(&caught.sa_mask);
    return sigaction(signal, &caught, nullptr) == 0;
}

} // namespace

bool catch_signals(std::string *why)
{
    if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
        pipe2(window_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        *why = std::string("cannot make a pipe for signals: ") + std::strerror(errno);
        return false;
    }
    // A reader of the relayed terminal that goes away is told by the
    // write's EPIPE, and must not end the stand-in before the command.
    (void)std::signal(SIGPIPE, SIG_IGN);
    restore_before_ending();
    if (handle(SIGTERM, note_stop_signal) && handle(SIGINT, note_stop_signal) &&
        handle(SIGHUP, note_stop_signal) && handle(SIGWINCH, note_window_change))
        return true;
    *why = std::string("cannot take signals: ") + std::strerror(errno);
    return false;
}

int stop_signal_fd()
{
    return stop_pipe[0];
}

int stop_signal()
{
    return stop_signal_seen;
}

const char *signal_name(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
}

int window_change_fd()
{
    return window_pipe[0];
}

void clear_window_change()
{
    char bytes[64];
    while (read(window_pipe[0], bytes, sizeof bytes) > 0) {
    }
}
