// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
#include "testkit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <err.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
std::string folder;
pid_t owner = -1;

int remove_entry(const char *path, const struct stat * /*status*/, int /*type*/, FTW * /*walk*/)
{
    return std::remove(path);
}

// What a failed test leaves running would hold the test runner's output open,
// and what it leaves in the folder would stay on the machine.
void clean_up()
{
    if (getpid() != owner)
        return; // a forked child that exits must not take its parent's things
    for (Child &child : std::vector<Child>(unreaped))
        kill_child(child);
    if (!folder.empty())
        (void)nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void clean_up_at_exit()
{
    if (owner == getpid())
        return;
    owner = getpid();
    if (std::atexit(clean_up) != 0)
        warnx("cannot arrange to clean up at exit");
}

void forget(const Child &child)
{
    std::erase_if(unreaped, [&](const Child &known) { return known.pid == child.pid; });
}

[[noreturn]] void give_up(const char *what, const char *detail, int status)
{
    warn("%s: %s", what, detail);
    _exit(status);
}

void open_on(const char *path, int flags, int fd)
{
    const int opened = open(path, flags);
    if (opened < 0 || dup2(opened, fd) < 0)
        give_up("cannot open", path, 126);
    if (opened != fd)
        close(opened);
}

void open_many_descriptors(int last)
{
    const rlimit limit{static_cast<rlim_t>(last) + 64, static_cast<rlim_t>(last) + 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        give_up("cannot raise", "the limit of open files", 126);
    for (int fd = 3; fd <= last; ++fd)
        open_on("/dev/null", O_RDONLY, fd);
}

void set_up_input(const Launch &launch)
{
    if (launch.input == Input::console)
        open_on(launch.console.c_str(), O_RDWR, STDIN_FILENO);
    else if (launch.input == Input::null)
        open_on("/dev/null", O_RDONLY, STDIN_FILENO);
    else if (launch.input == Input::closed)
        close(STDIN_FILENO);
}

void set_up_outputs(const Launch &launch, int output_pipe)
{
    if (launch.output == Output::pipe && dup2(output_pipe, STDOUT_FILENO) < 0)
        give_up("cannot use", "the output pipe", 126);
    else if (launch.output == Output::full)
        open_on("/dev/full", O_WRONLY, STDOUT_FILENO);
    else if (launch.output == Output::closed)
        close(STDOUT_FILENO);
    if (launch.errors == Errors::to_output)
        dup2(STDOUT_FILENO, STDERR_FILENO);
    else if (launch.errors == Errors::closed)
        close(STDERR_FILENO);
}

[[noreturn]] void set_up_and_exec(const Launch &launch, int output_pipe)
{
    // Signals held back by the parent are none of the program's business.
    sigset_t none;
    (void)sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    set_up_input(launch);
    set_up_outputs(launch, output_pipe);
    if (launch.open_descriptors_up_to > 2)
        open_many_descriptors(launch.open_descriptors_up_to);
    if (!launch.term.empty())
        setenv("TERM", launch.term.c_str(), 1);
    for (const std::string &setting : launch.environment)
        putenv(strdup(setting.c_str()));
    std::vector<std::string> words = launch.argv;
    std::vector<char *> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](std::string &word) { return word.data(); });
    if (argv[0] != nullptr)
        execvp(argv[0], argv.data());
    give_up(argv[0] != nullptr ? argv[0] : "", "cannot run", errno == ENOENT ? 127 : 126);
}

void note_signal(int /*signal*/)
{
}

int status_code(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Passes SIGTERM and SIGINT on to the child, with SIGCONT so that a
// stopped one takes them, reaps whatever ends, and exits with the child's
// status once it ends. The signals are blocked and have a handler: pid 1
// would not even be sent those it has none for.
[[noreturn]] void relay_signals_to(pid_t child, const sigset_t &watched)
{
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (;;) {
        const int signal = sigwaitinfo(&watched, nullptr);
        // The child is not reaped yet, so its pid is still its own.
        if (signal == SIGTERM || signal == SIGINT) {
            kill(child, signal);
            kill(child, SIGCONT);
        }
        int status = 0;
        for (pid_t ended; (ended = waitpid(-1, &status, WNOHANG)) > 0;)
            if (ended == child)
                _exit(status_code(status));
    }
}

// Runs the program under an init in a PID namespace of its own, which this
// process enters, so that its caller's later children (such as the leak
// checker's) are not sent there. The init, as pid 1, would ignore the
// signals it has no handler for, so the program runs in a child of its own.
[[noreturn]] void run_contained(const Launch &launch, int output_pipe)
{
    if (unshare(CLONE_NEWPID) != 0)
        give_up("cannot enter", "a PID namespace", 126);
    sigset_t watched;
    (void)sigemptyset(&watched);
    struct sigaction noted {};
    noted.sa_handler = note_signal;
    for (const int signal : {SIGTERM, SIGINT, SIGCHLD}) {
        (void)sigaddset(&watched, signal);
        (void)sigaction(signal, &noted, nullptr);
    }
    (void)sigprocmask(SIG_BLOCK, &watched, nullptr);
    const pid_t init = fork();
    if (init < 0)
        give_up("cannot start", "an init", 126);
    const pid_t program = init == 0 ? fork() : init;
    if (program == 0)
        set_up_and_exec(launch, output_pipe);
    if (program < 0)
        give_up("cannot start", launch.argv.empty() ? "" : launch.argv[0].c_str(), 126);
    if (output_pipe >= 0)
        close(output_pipe);
    relay_signals_to(program, watched);
}

bool readable(int fd, int timeout_ms)
{
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, timeout_ms) > 0;
}

// The rest of the line of text that starts with name, or "".
std::string line_field(const std::string &text, const char *name)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name, 0) == 0)
            return line.substr(std::strlen(name));
    return "";
}

// "7f454c46" as the bytes it spells.
std::string from_hex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// Whether the program's first bytes match a binfmt_misc entry, as the
// kernel compares them: under the mask, where there is one, each byte
// equals the magic.
bool matches_entry(const std::string &head, const std::string &entry)
{
    const std::string magic = from_hex(line_field(entry, "magic "));
    const std::string mask = from_hex(line_field(entry, "mask "));
    const auto offset =
        static_cast<std::size_t>(std::strtoul(line_field(entry, "offset ").c_str(), nullptr, 10));
    if (entry.rfind("enabled\n", 0) != 0 || magic.empty() || head.size() < offset + magic.size())
        return false;
    for (std::size_t i = 0; i < magic.size(); ++i) {
        const int differing = (head[offset + i] ^ magic[i]) & (i < mask.size() ? mask[i] : ~0);
        if (differing != 0)
            return false;
    }
    return true;
}

// The bytes sent on the socket that its peer has not read yet, or -1.
int unsent_bytes(int socket)
{
    int unsent = 0;
    return ioctl(socket, SIOCOUTQ, &unsent) == 0 ? unsent : -1;
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

Child start_child(const Launch &launch)
{
    clean_up_at_exit();
    int ends[2] = {-1, -1};
    if (launch.output == Output::pipe && pipe2(ends, O_CLOEXEC) != 0)
        return {};
    Child child;
    child.pid = fork();
    if (child.pid == 0 && launch.own_pid_namespace)
        run_contained(launch, ends[1]);
    if (child.pid == 0)
        set_up_and_exec(launch, ends[1]);
    if (ends[1] >= 0)
        close(ends[1]);
    child.output = ends[0];
    if (child.pid > 0)
        child.pidfd = open_pidfd(child.pid);
    if (child.pid > 0 && child.pidfd < 0) {
        // Not to be signalled safely, so not to be run at all. Not yet
        // reaped, its pid is still its own.
        warn("pidfd_open");
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        child.pid = -1;
    }
    if (child.pid > 0)
        unreaped.push_back(child);
    return child;
}

int wait_exit(Child &child, int timeout_ms)
{
    if (child.pid <= 0 || !readable(child.pidfd, timeout_ms))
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

std::string read_line(Child &child, int timeout_ms)
{
    for (;;) {
        const std::size_t newline = child.pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = child.pending.substr(0, newline);
            child.pending.erase(0, newline + 1);
            return line;
        }
        if (!readable(child.output, timeout_ms))
            return "<timeout>";
        char bytes[4096];
        const ssize_t n = read(child.output, bytes, sizeof bytes);
        if (n <= 0)
            return "<end>";
        child.pending.append(bytes, static_cast<std::size_t>(n));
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
    for (;;) {
        if (!readable(child.output, timeout_ms))
            return child.pending + "<timeout>";
        char bytes[4096];
        const ssize_t n = read(child.output, bytes, sizeof bytes);
        if (n <= 0)
            break;
        child.pending.append(bytes, static_cast<std::size_t>(n));
    }
    std::string rest;
    rest.swap(child.pending);
    return rest;
}

bool waits_for_input(pid_t pid)
{
    // The kernel function it sleeps in tells what it waits for: select and
    // poll sleep in poll_schedule_timeout or do_select, a read of the
    // socket in unix_stream_read_generic, a write to a full pipe in
    // (anon_)pipe_write. System call numbers would not do: they differ from one
    // architecture to the next, and under an emulator they are the host's.
    // A running process shows "0".
    const std::string where = read_file("/proc/" + std::to_string(pid) + "/wchan");
    for (const char *waiting : {"poll", "select", "_read"})
        if (where.find(waiting) != std::string::npos)
            return true;
    return false;
}

bool still_reading(int socket, ReadProgress *progress, int stall_ms)
{
    const int before = progress->unsent;
    progress->unsent = unsent_bytes(socket);
    const auto now = std::chrono::steady_clock::now();
    if (before < 0 || progress->unsent < before) {
        progress->last_taken = now;
        return true;
    }
    return stall_ms < 0 || now - progress->last_taken <= std::chrono::milliseconds(stall_ms);
}

bool wait_until_taken(int socket, pid_t pid, int stall_ms, int give_up_fd)
{
    ReadProgress progress;
    while (still_reading(socket, &progress, stall_ms) && progress.unsent >= 0) {
        // Read all first, then waiting: it has written what the last one made.
        if (progress.unsent == 0 && waits_for_input(pid))
            return true;
        pollfd given_up{give_up_fd, POLLIN, 0};
        if (poll(&given_up, 1, 10) > 0)
            return false;
    }
    return false;
}

bool wait_until_blocked(pid_t pid, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; ++waited) {
        if (waits_for_input(pid))
            return true;
        sleep_ms(1);
    }
    return false;
}

long cpu_ticks(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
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
    return line_field(read_file("/proc/" + std::to_string(pid) + "/" + file), name);
}

std::string emulator_of(const std::string &program)
{
    std::string head(128, '\0');
    std::ifstream(program, std::ios::binary).read(head.data(), 128);
    // With binfmt_misc not mounted, nothing is registered.
    std::error_code unreadable;
    for (const auto &handler :
         std::filesystem::directory_iterator("/proc/sys/fs/binfmt_misc", unreadable)) {
        const std::string entry = read_file(handler.path());
        if (matches_entry(head, entry))
            return line_field(entry, "interpreter ");
    }
    return "";
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string private_folder()
{
    if (!folder.empty())
        return folder;
    clean_up_at_exit();
    const char *base = std::getenv("TMPDIR");
    std::string name =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mouselog-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        // Nothing may be written to a path made up without it.
        err(1, "cannot make a private folder");
    }
    folder = name;
    return folder;
}
