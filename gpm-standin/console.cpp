// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Console 1 and its relay: what console.h offers.
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "deadline.h"
#include "terminal.h"

namespace {

// Held from either side before more is read: a side that takes nothing
// holds the other back, as a terminal does.
constexpr std::size_t most_held = 65536;
constexpr std::size_t chunk = 4096;

// What a read of a descriptor that does not block came to.
enum class Taken { some, none_now, end, failed };

// The terminal whose size console 1 takes, as script(1) takes it: standard
// input's, or where that is none, standard output's; -1 for neither.
int terminal_with_a_size()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO})
        if (isatty(fd))
            return fd;
    return -1;
}

// Reads what fd has into text.
Taken read_into(int fd, std::string *text)
{
    char bytes[chunk];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n > 0)
        text->append(bytes, static_cast<std::size_t>(n));
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Taken::none_now
                                                                         : Taken::failed;
    return n == 0 ? Taken::end : Taken::some;
}

// Writes what fd takes of text now, and drops that from text. False when
// fd takes nothing ever again, as when its reader has gone.
bool write_from(int fd, std::string *text)
{
    const ssize_t n = write(fd, text->data(), std::min(text->size(), chunk));
    if (n > 0)
        text->erase(0, static_cast<std::size_t>(n));
    return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Reads a chunk of what the command wrote on console 1: the screen shows
// it, and the relay passes it on, or it is dropped.
Taken take_chunk(Console *console)
{
    std::string bytes;
    const Taken taken = read_into(console->master, &bytes);
    screen_feed(&console->screen, bytes.data(), bytes.size());
    if (console->relayed)
        console->to_output += bytes;
    return taken;
}

void set_size(Console *console, winsize size)
{
    (void)ioctl(console->master, TIOCSWINSZ, &size);
    screen_resize(&console->screen, size.ws_row, size.ws_col);
}

// A terminal or a pipe on standard output, opened anew, for writes that
// never block: one that has less room than a write, or is paused (Ctrl-S)
// once a wait has found room, would hold a blocking one for ever. The
// caller's own descriptor keeps its flags, which it shares with others. A
// file, which takes every write at once, or what cannot be opened anew, as
// a socket cannot, stays the caller's.
int output_that_does_not_block()
{
    struct stat output {};
    if (fstat(STDOUT_FILENO, &output) != 0 ||
        !(S_ISCHR(output.st_mode) || S_ISFIFO(output.st_mode)))
        return STDOUT_FILENO;
    const int reopened = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (reopened < 0)
        return STDOUT_FILENO;
    return reopened;
}

// What is left of console 1's output, for as long as a reader that takes
// it may be given.
void write_out_the_rest(Console *console, int grace_ms)
{
    console_take_all(console);
    const auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
    pollfd room{console->output, POLLOUT, 0};
    while (!console->to_output.empty() && ms_until(deadline) > 0) {
        const int ready = poll(&room, 1, ms_until(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !write_from(console->output, &console->to_output))
            return;
    }
}

} // namespace

bool console_can_relay(std::string *why)
{
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0)
        *why = "--tty: standard input is closed";
    else if ((flags & O_ACCMODE) == O_WRONLY)
        *why = "--tty: standard input is not open for reading";
    return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

void console_start(Console *console, int master, const ConsoleSetup &setup)
{
    console->master = master;
    console->relayed = setup.relayed;
    // The master is this process's own: no one else shares its flags.
    (void)fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Relayed, the terminal answers what the program asks of it.
    if (setup.keep_screen)
        screen_open(&console->screen, setup.rows, setup.columns,
                    setup.relayed ? nullptr : &console->to_console);
    set_size(console, winsize{static_cast<unsigned short>(setup.rows),
                              static_cast<unsigned short>(setup.columns), 0, 0});
    if (!setup.relayed)
        return;
    console->input_open = true;
    console->output = output_that_does_not_block();
    console->size_from = terminal_with_a_size();
    console_follow_size(console);
    terminal_enter_raw_mode();
}

void console_watch(const Console &console, std::vector<pollfd> *watched)
{
    const short from_console =
        !console.relayed || console.to_output.size() < most_held ? POLLIN : 0;
    const short to_console = console.to_console.empty() ? 0 : POLLOUT;
    const bool reading_input =
        console.relayed && console.input_open && console.to_console.size() < most_held;
    const bool writing_output = console.relayed && !console.to_output.empty();
    watched->push_back({console.master, static_cast<short>(from_console | to_console), 0});
    watched->push_back({reading_input ? STDIN_FILENO : -1, POLLIN, 0});
    watched->push_back({writing_output ? console.output : -1, POLLOUT, 0});
}

void console_serve(Console *console, const pollfd *watched)
{
    // A chunk a turn, relayed or not. Read until none is left, a flood of
    // console 1 was fed to the screen in one go while no event was sent,
    // and its writer, having read them all, stood idle.
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        (void)take_chunk(console);
    if ((watched[0].revents & POLLOUT) != 0)
        (void)write_from(console->master, &console->to_console);
    if (watched[1].revents != 0) {
        const Taken taken = read_into(STDIN_FILENO, &console->to_console);
        console->input_open = taken != Taken::end && taken != Taken::failed;
    }
    // A reader that has gone takes no more: what comes is dropped.
    if (watched[2].revents != 0 && !write_from(console->output, &console->to_output))
        console->relayed = false;
}

void console_follow_size(Console *console)
{
    winsize size{};
    if (console->size_from >= 0 && ioctl(console->size_from, TIOCGWINSZ, &size) == 0 &&
        size.ws_row > 0 && size.ws_col > 0)
        set_size(console, size);
}

void console_type(Console *console, const std::string &bytes)
{
    console->to_console += bytes;
}

void console_take_all(Console *console)
{
    while (take_chunk(console) == Taken::some) {
    }
}

void console_finish(Console *console, int grace_ms)
{
    terminal_restore_modes();
    screen_close(&console->screen);
    if (console->relayed)
        write_out_the_rest(console, grace_ms);
    if (console->output > STDERR_FILENO)
        close(console->output);
}
