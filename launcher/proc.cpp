// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What /proc tells of a process: what launcher.h offers of it.
//
// The kernel function a thread sleeps in (its wchan) tells what it waits
// for; system call numbers would not do, as they differ from one
// architecture to the next, and under an emulator they are the host's. A
// running thread shows "0". A program is judged by all its threads: one
// may read its input while another waits to join it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "launcher.h"

namespace {

std::string text_of(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string proc_path(pid_t pid, const char *file)
{
    return "/proc/" + std::to_string(pid) + "/" + file;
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

// What a thread does, as far as it matters to a reader of its events.
enum class Doing { running, reading, writing, other };

// What a terminal tells of a writer: held back when it takes no more
// output, its reader not having emptied it or having stopped it (Ctrl-S);
// other when it cannot be asked. Asked of the terminal anew, not of the
// process's own descriptor, which must not be touched.
Doing writer_on(const std::string &path)
{
    const int terminal = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal < 0)
        return Doing::other;
    pollfd room{terminal, POLLOUT, 0};
    const int ready = poll(&room, 1, 0);
    close(terminal);
    if (ready < 0)
        return Doing::other;
    return (room.revents & POLLOUT) == 0 ? Doing::writing : Doing::reading;
}

// A thread sleeps in wait_woken both when it reads a terminal and when it
// writes one that takes no more. Which it is, the process's terminals
// tell: one that takes no more output holds it back; where all take more,
// it reads. Where one cannot be asked, it cannot be told.
Doing on_terminal(pid_t pid)
{
    Doing seen = Doing::other;
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(proc_path(pid, "fd"), failed)) {
        const std::string path = entry.path();
        if (!is_terminal_to_look_at(path))
            continue;
        const Doing writer = writer_on(path);
        if (writer != Doing::reading)
            return writer;
        seen = Doing::reading;
    }
    return seen;
}

// The thread's state is the letter after its name, which is in
// parentheses and may hold blanks: R runs, D waits for a device.
bool runs(const std::string &stat)
{
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() &&
           (stat[name_end + 2] == 'R' || stat[name_end + 2] == 'D');
}

Doing doing(pid_t pid, const std::string &task)
{
    if (runs(text_of(task + "/stat")))
        return Doing::running;
    // select and poll sleep in poll_schedule_timeout or do_select, a read
    // of the socket in unix_stream_read_generic, a full pipe holds a
    // writer in (anon_)pipe_write.
    const std::string where = text_of(task + "/wchan");
    if (where.find("pipe_write") != std::string::npos)
        return Doing::writing;
    for (const char *waiting : {"poll", "select", "_read"})
        if (where.find(waiting) != std::string::npos)
            return Doing::reading;
    return where == "wait_woken" ? on_terminal(pid) : Doing::other;
}

// What the process's threads do: whether any reads, writes or runs.
struct Threads {
    bool reading = false;
    bool writing = false;
    bool running = false;
};

Threads threads_of(pid_t pid)
{
    Threads threads;
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(proc_path(pid, "task"), failed)) {
        const Doing thread = doing(pid, entry.path());
        threads.reading |= thread == Doing::reading;
        threads.writing |= thread == Doing::writing;
        threads.running |= thread == Doing::running;
    }
    return threads;
}

} // namespace

bool launcher_waits_for_input(pid_t pid)
{
    const Threads threads = threads_of(pid);
    return threads.reading && !threads.writing && !threads.running;
}

bool launcher_waits_to_write(pid_t pid)
{
    return threads_of(pid).writing;
}

std::string launcher_program_name(pid_t pid)
{
    std::string name = text_of(proc_path(pid, "comm"));
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}
