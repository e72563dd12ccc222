// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What /proc tells of a process: what launcher.h offers of it.
//
// The kernel function a process sleeps in (its wchan) tells what it waits
// for; system call numbers would not do, as they differ from one
// architecture to the next, and under an emulator they are the host's. A
// running process shows "0".
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "launcher.h"

namespace {

// The rest of the line of text that starts with name, or "".
std::string line_field(const std::string &text, const char *name)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name, 0) == 0)
            return line.substr(std::strlen(name));
    return "";
}

std::string proc_path(pid_t pid, const char *file)
{
    return "/proc/" + std::to_string(pid) + "/" + file;
}

std::string sleeping_in(pid_t pid)
{
    return read_file(proc_path(pid, "wchan"));
}

// The terminals a process may read or write: consoles and serial lines
// (major 4) and pseudo-terminals' slaves (136 to 143). Opening anything
// else anew could have effects: a master would make a new pair, /dev/tty
// would be this process's own.
bool is_terminal_to_look_at(const std::string &path)
{
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return false;
    const unsigned major_number = major(device.st_rdev);
    return major_number == 4 || (major_number >= 136 && major_number <= 143);
}

enum class OnTerminal { nothing, reading, writing };

// What a terminal tells of a writer: held back when it takes no more
// output, its reader not having emptied it or having stopped it (Ctrl-S);
// nothing when it cannot be asked. Asked of the terminal anew, not of the
// process's own descriptor, which must not be touched.
OnTerminal writer_on(const std::string &path)
{
    const int terminal = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal < 0)
        return OnTerminal::nothing;
    pollfd room{terminal, POLLOUT, 0};
    const int ready = poll(&room, 1, 0);
    close(terminal);
    if (ready < 0)
        return OnTerminal::nothing;
    return (room.revents & POLLOUT) == 0 ? OnTerminal::writing : OnTerminal::reading;
}

// A process sleeps in wait_woken both when it reads a terminal and when it
// writes one that takes no more. Which it is, its terminals tell: one that
// takes no more output holds it back; where all take more, it reads. Where
// one cannot be asked, it cannot be told, and is neither.
OnTerminal waits_on_terminal(pid_t pid)
{
    if (sleeping_in(pid) != "wait_woken")
        return OnTerminal::nothing;
    OnTerminal seen = OnTerminal::nothing;
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(proc_path(pid, "fd"), failed)) {
        const std::string path = entry.path();
        if (!is_terminal_to_look_at(path))
            continue;
        const OnTerminal writer = writer_on(path);
        if (writer != OnTerminal::reading)
            return writer;
        seen = OnTerminal::reading;
    }
    return seen;
}

} // namespace

bool waits_for_input(pid_t pid)
{
    // select and poll sleep in poll_schedule_timeout or do_select, a read
    // of the socket in unix_stream_read_generic.
    const std::string where = sleeping_in(pid);
    for (const char *waiting : {"poll", "select", "_read"})
        if (where.find(waiting) != std::string::npos)
            return true;
    return waits_on_terminal(pid) == OnTerminal::reading;
}

bool waits_to_write(pid_t pid)
{
    // A full pipe holds a writer in (anon_)pipe_write.
    return sleeping_in(pid).find("pipe_write") != std::string::npos ||
           waits_on_terminal(pid) == OnTerminal::writing;
}

bool wait_until_blocked(pid_t pid, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; ++waited) {
        if (waits_for_input(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

long cpu_ticks(pid_t pid)
{
    const std::string stat = read_file(proc_path(pid, "stat"));
    // utime and stime are the 14th and 15th fields; the 2nd, the name, is
    // in parentheses and may hold blanks.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::strtol(field.c_str(), nullptr, 10);
    return ticks;
}

std::string proc_field(pid_t pid, const char *file, const char *name)
{
    return line_field(read_file(proc_path(pid, file)), name);
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
