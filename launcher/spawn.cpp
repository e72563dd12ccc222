// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The fork, and what the child does until its exec: all it needs is made
// before the fork, and after it the child does only what is safe there,
// allocating nothing. It reports a failure, as {step, errno}, through a
// pipe that its exec closes.
#include "spawn.h"

#include <cerrno>
#include <csignal>

#include <err.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The step at which a child failed to set itself up.
enum class Step {
    open_console,
    open_null,
    open_full,
    raise_limit,
    use_pipe,
    enter,
    fork,
    session,
    run
};

struct Failure {
    Step step;
    int error;
};

// What the child says when a step fails, in the order of Step.
std::string failed_step(const Launch &launch, Step step)
{
    const std::string &program = launch.argv[0];
    const std::string said[] = {
        "cannot open " + launch.console, "cannot open /dev/null",
        "cannot open /dev/full",         "cannot raise the limit of open files",
        "cannot use the output pipe",    "cannot enter a PID namespace",
        "cannot start " + program,       "cannot start a session of its own",
        program + ": cannot run",
    };
    return said[static_cast<int>(step)];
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

// A signal ignored by the caller, such as a benchmark's SIGPIPE, would
// stay ignored through the exec; handlers are reset by the exec itself.
void reset_signals()
{
    sigset_t none;
    (void)sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            (void)sigaction(signal, &by_default, nullptr);
    }
}

// Opened without O_NOCTTY: in a session of its own, the console becomes
// the controlling terminal.
void set_up_input(const Launch &launch, int report)
{
    if (launch.own_session && setsid() < 0)
        give_up(report, Step::session, 126);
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
    else if (launch.output == Output::console)
        open_on(launch.console.c_str(), O_RDWR, STDOUT_FILENO, report, Step::open_console);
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
    reset_signals();
    set_up_input(launch, report);
    set_up_outputs(launch, prepared.output[1], report);
    if (launch.open_descriptors_up_to > STDERR_FILENO)
        report = open_many_descriptors(launch.open_descriptors_up_to, report);
    if (prepared.program.empty())
        errno = prepared.lookup_error;
    else
        execve(prepared.program.c_str(), prepared.argv.data(), prepared.envp.data());
    give_up(report, Step::run, errno == ENOENT ? 127 : 126);
}

void note_signal(int /*signal*/)
{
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

} // namespace

int status_code(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Spawned spawn(const Launch &launch)
{
    Prepared prepared;
    if (launch.argv.empty() || !prepare(launch, &prepared))
        return {};
    const pid_t pid = fork();
    if (pid == 0 && launch.own_pid_namespace)
        run_contained(launch, prepared);
    if (pid == 0)
        set_up_and_exec(launch, prepared);
    close(prepared.report[1]);
    if (prepared.output[1] >= 0)
        close(prepared.output[1]);
    if (pid > 0)
        return {pid, prepared.output[0], prepared.report[0]};
    warn("cannot start %s", launch.argv[0].c_str());
    close(prepared.report[0]);
    if (prepared.output[0] >= 0)
        close(prepared.output[0]);
    return {};
}

void report_failure(const Launch &launch, int report)
{
    Failure failure{};
    ssize_t n = 0;
    while ((n = read(report, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report);
    if (n != static_cast<ssize_t>(sizeof failure))
        return;
    const std::string said = failed_step(launch, failure.step);
    errno = failure.error;
    warn("%s", said.c_str());
}
