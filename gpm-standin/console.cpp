// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Console 1 and its relay: what console.h offers.
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Held from either side before more is read: a side that takes nothing
// holds the other back, as a terminal does.
constexpr std::size_t most_held = 65536;
constexpr std::size_t chunk = 4096;

termios saved_modes{};
bool in_raw_mode = false;

void restore_modes()
{
    if (in_raw_mode && tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes) == 0)
        in_raw_mode = false;
}

// Every key goes to the command, Ctrl-C too, as on its own terminal. The
// modes come back however gpm-standin ends, but for SIGKILL.
void enter_raw_mode()
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0)
        return;
    termios raw = saved_modes;
    cfmakeraw(&raw);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return;
    in_raw_mode = true;
    static const bool arranged = std::atexit(restore_modes) == 0;
    (void)arranged;
}

// The terminal whose size console 1 takes, as script(1) takes it: standard
// input's, or where that is none, standard output's; -1 for neither.
int terminal_with_a_size()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO})
        if (isatty(fd))
            return fd;
    return -1;
}

// Reads what fd has into text. Returns the bytes read: 0 at its end, -1
// when nothing is there now (or a signal came), -2 on a failure.
long read_into(int fd, std::string *text)
{
    char bytes[chunk];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n > 0)
        text->append(bytes, static_cast<std::size_t>(n));
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
    return n;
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

void take_from_console(Console *console)
{
    if (console->relayed) {
        (void)read_into(console->master, &console->to_output);
        return;
    }
    char dropped[chunk];
    while (read(console->master, dropped, sizeof dropped) > 0) {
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

void console_start(Console *console, int master, bool relayed)
{
    console->master = master;
    console->relayed = relayed;
    // The master is this process's own: no one else shares its flags.
    (void)fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    if (!relayed)
        return;
    console->input_open = true;
    console->size_from = terminal_with_a_size();
    console_follow_size(*console);
    enter_raw_mode();
}

void console_watch(const Console &console, std::vector<pollfd> *watched)
{
    const short from_console = console.to_output.size() < most_held ? POLLIN : 0;
    const short to_console = console.to_console.empty() ? 0 : POLLOUT;
    const bool reading_input =
        console.relayed && console.input_open && console.to_console.size() < most_held;
    const bool writing_output = console.relayed && !console.to_output.empty();
    watched->push_back({console.master, static_cast<short>(from_console | to_console), 0});
    watched->push_back({reading_input ? STDIN_FILENO : -1, POLLIN, 0});
    watched->push_back({writing_output ? STDOUT_FILENO : -1, POLLOUT, 0});
}

void console_serve(Console *console, const pollfd *watched)
{
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        take_from_console(console);
    if ((watched[0].revents & POLLOUT) != 0)
        (void)write_from(console->master, &console->to_console);
    if (watched[1].revents != 0) {
        const long n = read_into(STDIN_FILENO, &console->to_console);
        console->input_open = n != 0 && n != -2;
    }
    // A reader that has gone takes no more: what comes is dropped.
    if (watched[2].revents != 0 && !write_from(STDOUT_FILENO, &console->to_output))
        console->relayed = false;
}

void console_follow_size(const Console &console)
{
    winsize size{};
    if (console.size_from >= 0 && ioctl(console.size_from, TIOCGWINSZ, &size) == 0 &&
        size.ws_row > 0 && size.ws_col > 0)
        (void)ioctl(console.master, TIOCSWINSZ, &size);
}

void console_finish(Console *console)
{
    if (console->relayed) {
        while (read_into(console->master, &console->to_output) > 0) {
        }
        // The last of it, however long the reader takes.
        pollfd room{STDOUT_FILENO, POLLOUT, 0};
        while (!console->to_output.empty() && poll(&room, 1, -1) >= 0 &&
               write_from(STDOUT_FILENO, &console->to_output)) {
        }
    }
    restore_modes();
}
