// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Starting a program on a console and watching it: what launcher.h offers.
#include "launcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <err.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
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

// What a failed test leaves running would hold the test runner's output open,
// and what it leaves in the folder would stay on the machine.
void clean_up()
{
    if (getpid() != owner)
        return; // a forked child that exits must not take its parent's things
    for (Child &child : std::vector<Child>(unreaped))
        kill_child(child);
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::remove_all(folder, ignored);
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

// The step at which a child failed to set itself up, which it reports with
// its errno through a pipe that its exec closes.
enum class Step { open_console, open_null, open_full, raise_limit, use_pipe, enter, fork, run };

struct Failure {
    Step step;
    int error;
};

// All that the child needs, made before the fork: after it, the child does
// only what is safe there, and allocates nothing.
struct Prepared {
    std::vector<std::string> words;
    std::vector<std::string> settings;
    std::vector<char *> argv;
    std::vector<char *> envp;
    int output[2] = {-1, -1}; // the pipe of its standard output
    int report[2] = {-1, -1}; // the pipe of its failure
};

// Never 0, 1 or 2: the child sets up its standard descriptors over those,
// and a caller may have started with one of them closed.
int above_standard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

bool make_pipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    ends[0] = above_standard(ends[0]);
    ends[1] = above_standard(ends[1]);
    return ends[0] >= 0 && ends[1] >= 0;
}

// The words as exec takes them, ending in a null pointer.
std::vector<char *> pointers_to(std::vector<std::string> &words)
{
    std::vector<char *> pointers(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), pointers.begin(),
                   [](std::string &word) { return word.data(); });
    return pointers;
}

// This process's environment with the launch's settings, each in place of
// any of the same name, as setenv would put them.
std::vector<std::string> environment_of(const Launch &launch)
{
    std::vector<std::string> settings;
    for (char **setting = environ; *setting != nullptr; ++setting)
        settings.emplace_back(*setting);
    std::vector<std::string> own = launch.environment;
    if (!launch.term.empty())
        own.insert(own.begin(), "TERM=" + launch.term);
    for (const std::string &setting : own) {
        const std::string name = setting.substr(0, setting.find('=')) + "=";
        std::erase_if(settings,
                      [&](const std::string &known) { return known.rfind(name, 0) == 0; });
        settings.push_back(setting);
    }
    return settings;
}

void close_all(int ends[2])
{
    for (int end = 0; end < 2; ++end)
        if (ends[end] >= 0)
            close(ends[end]);
}

bool prepare(const Launch &launch, Prepared *prepared)
{
    prepared->words = launch.argv;
    prepared->settings = environment_of(launch);
    prepared->argv = pointers_to(prepared->words);
    prepared->envp = pointers_to(prepared->settings);
    if (make_pipe(prepared->report) &&
        (launch.output != Output::pipe || make_pipe(prepared->output)))
        return true;
    warn("cannot make a pipe");
    close_all(prepared->report);
    close_all(prepared->output);
    return false;
}

// What the child says when a step fails, in the order of Step.
std::string failed_step(const Launch &launch, Step step)
{
    const std::string &program = launch.argv[0];
    const std::string said[] = {
        "cannot open " + launch.console, "cannot open /dev/null",
        "cannot open /dev/full",         "cannot raise the limit of open files",
        "cannot use the output pipe",    "cannot enter a PID namespace",
        "cannot start " + program,       program + ": cannot run",
    };
    return said[static_cast<int>(step)];
}

// Says why the child could not start the program, once it has: the report
// pipe ends when the program's exec closes it, with no report.
void report_failure(const Launch &launch, int report)
{
    Failure failure{};
    ssize_t n = 0;
    while ((n = read(report, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof failure))
        return;
    const std::string said = failed_step(launch, failure.step);
    errno = failure.error;
    warn("%s", said.c_str());
}

// In the child, from here on: only what is safe after a fork.

[[noreturn]] void give_up(int report, Step step, int status)
{
    const Failure failure{step, errno};
    [[maybe_unused]] const ssize_t sent = write(report, &failure, sizeof failure);
    _exit(status);
}

void open_on(const char *path, int flags, int fd, int report, Step step)
{
    const int opened = open(path, flags);
    if (opened < 0 || dup2(opened, fd) < 0)
        give_up(report, step, 126);
    if (opened != fd)
        close(opened);
}

// Fills 3 to last with /dev/null, so that the program's own descriptors
// come after them; the report pipe moves above. Returns where it is.
int open_many_descriptors(int last, int report)
{
    const rlimit limit{static_cast<rlim_t>(last) + 64, static_cast<rlim_t>(last) + 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        give_up(report, Step::raise_limit, 126);
    const int moved = fcntl(report, F_DUPFD_CLOEXEC, last + 1);
    if (moved < 0)
        give_up(report, Step::raise_limit, 126);
    for (int fd = STDERR_FILENO + 1; fd <= last; ++fd)
        open_on("/dev/null", O_RDONLY, fd, moved, Step::open_null);
    return moved;
}

void set_up_input(const Launch &launch, int report)
{
    if (launch.input == Input::console)
        open_on(launch.console.c_str(), O_RDWR, STDIN_FILENO, report, Step::open_console);
    else if (launch.input == Input::null)
        open_on("/dev/null", O_RDONLY, STDIN_FILENO, report, Step::open_null);
    else if (launch.input == Input::closed)
        close(STDIN_FILENO);
}

void set_up_outputs(const Launch &launch, int output, int report)
{
    if (launch.output == Output::pipe && dup2(output, STDOUT_FILENO) < 0)
        give_up(report, Step::use_pipe, 126);
    else if (launch.output == Output::full)
        open_on("/dev/full", O_WRONLY, STDOUT_FILENO, report, Step::open_full);
    else if (launch.output == Output::closed)
        close(STDOUT_FILENO);
    if (launch.errors == Errors::to_output)
        dup2(STDOUT_FILENO, STDERR_FILENO);
    else if (launch.errors == Errors::closed)
        close(STDERR_FILENO);
}

[[noreturn]] void set_up_and_exec(const Launch &launch, const Prepared &prepared)
{
    int report = prepared.report[1];
    // Signals held back by the parent are none of the program's business.
    sigset_t none;
    (void)sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    set_up_input(launch, report);
    set_up_outputs(launch, prepared.output[1], report);
    if (launch.open_descriptors_up_to > STDERR_FILENO)
        report = open_many_descriptors(launch.open_descriptors_up_to, report);
    execvpe(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
    give_up(report, Step::run, errno == ENOENT ? 127 : 126);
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
// signals it has no handler for, so the program runs in a child of its
// own. Written by hand: unshare --fork passes on neither SIGTERM nor SIGINT.
[[noreturn]] void run_contained(const Launch &launch, const Prepared &prepared)
{
    const int report = prepared.report[1];
    if (unshare(CLONE_NEWPID) != 0)
        give_up(report, Step::enter, 126);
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
    const pid_t program = init == 0 ? fork() : init;
    if (program == 0)
        set_up_and_exec(launch, prepared);
    if (program < 0)
        give_up(report, Step::fork, 126);
    // Only the program may hold the pipes now: their ends tell the caller.
    for (const int end : {prepared.report[0], report, prepared.output[0], prepared.output[1]})
        if (end >= 0)
            close(end);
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

// The kernel function the process sleeps in tells what it waits for;
// system call numbers would not do, as they differ from one architecture
// to the next, and under an emulator they are the host's. A running
// process shows "0".
std::string sleeping_in(pid_t pid)
{
    return read_file("/proc/" + std::to_string(pid) + "/wchan");
}

} // namespace

Child start_child(const Launch &launch)
{
    clean_up_at_exit();
    Prepared prepared;
    if (launch.argv.empty() || !prepare(launch, &prepared))
        return {};
    Child child;
    child.pid = fork();
    if (child.pid == 0 && launch.own_pid_namespace)
        run_contained(launch, prepared);
    if (child.pid == 0)
        set_up_and_exec(launch, prepared);
    close(prepared.report[1]);
    if (prepared.output[1] >= 0)
        close(prepared.output[1]);
    child.output = prepared.output[0];
    if (child.pid < 0 && child.output >= 0) {
        close(child.output);
        child.output = -1;
    }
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
    if (child.pid > 0) {
        unreaped.push_back(child);
        report_failure(launch, prepared.report[0]);
    }
    close(prepared.report[0]);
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
    // select and poll sleep in poll_schedule_timeout or do_select, a read
    // of the socket in unix_stream_read_generic.
    const std::string where = sleeping_in(pid);
    for (const char *waiting : {"poll", "select", "_read"})
        if (where.find(waiting) != std::string::npos)
            return true;
    return false;
}

bool waits_to_write(pid_t pid)
{
    // A full pipe holds a writer in (anon_)pipe_write, a terminal that is
    // full or stopped (Ctrl-S) in n_tty_write's wait_woken.
    const std::string where = sleeping_in(pid);
    return where.find("pipe_write") != std::string::npos || where == "wait_woken";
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
