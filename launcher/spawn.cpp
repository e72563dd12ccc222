// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// The fork, and what the child does until its exec: all it needs is made
// before the fork, and after it the child does only what is safe there,
// allocating nothing. It reports a failure, as {step, errno}, through a
// pipe that its exec closes.
//
// Every signal is blocked across the fork, and the child sets every
// disposition back to its default before it unblocks any: no handler of
// the caller's ever runs in a child, and a signal sent to the child before
// its exec takes the program's default action, not the caller's.
#include "spawn.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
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
    mount_proc,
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
        "cannot open " + launch.console,
        "cannot open /dev/null",
        "cannot open /dev/full",
        "cannot raise the limit of open files",
        "cannot use the output pipe",
        "cannot enter a PID namespace",
        "cannot mount /proc",
        "cannot start " + program,
        "cannot start a session of its own",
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

// Every signal at its default: those the caller ignores, such as a
// benchmark's SIGPIPE, would stay ignored through the exec, and its
// handlers must not run here. Signals the C library keeps for itself
// refuse, and need not be reset.
void reset_dispositions()
{
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            (void)sigaction(signal, &by_default, nullptr);
}

void unblock_all()
{
    sigset_t none;
    (void)sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Opened without O_NOCTTY: in a session of its own, the console becomes
// the controlling terminal.
void set_up_input(const Launch &launch, int report)
{
    if (launch.own_session && setsid() < 0)
        give_up(report, Step::session, 126);
    if (launch.input == LaunchInput::console)
        open_on(launch.console.c_str(), O_RDWR, STDIN_FILENO, report, Step::open_console);
    else if (launch.input == LaunchInput::null)
        open_on("/dev/null", O_RDONLY, STDIN_FILENO, report, Step::open_null);
    else if (launch.input == LaunchInput::closed)
        close(STDIN_FILENO);
}

void set_up_outputs(const Launch &launch, int output, int report)
{
    if (launch.output == LaunchOutput::pipe && dup2(output, STDOUT_FILENO) < 0)
        give_up(report, Step::use_pipe, 126);
    else if (launch.output == LaunchOutput::console)
        open_on(launch.console.c_str(), O_RDWR, STDOUT_FILENO, report, Step::open_console);
    else if (launch.output == LaunchOutput::full)
        open_on("/dev/full", O_WRONLY, STDOUT_FILENO, report, Step::open_full);
    else if (launch.output == LaunchOutput::closed)
        close(STDOUT_FILENO);
    if (launch.errors == LaunchErrors::to_output)
        dup2(STDOUT_FILENO, STDERR_FILENO);
    else if (launch.errors == LaunchErrors::closed)
        close(STDERR_FILENO);
}

[[noreturn]] void set_up_and_exec(const Launch &launch, const LauncherPrepared &prepared)
{
    int report = prepared.report[1];
    reset_dispositions();
    set_up_input(launch, report);
    set_up_outputs(launch, prepared.output[1], report);
    if (launch.open_descriptors_up_to > STDERR_FILENO)
        report = open_many_descriptors(launch.open_descriptors_up_to, report);
    unblock_all();
    if (prepared.program.empty())
        errno = prepared.lookup_error;
    else
        execve(prepared.program.c_str(), prepared.argv.data(), prepared.envp.data());
    give_up(report, Step::run, errno == ENOENT ? 127 : 126);
}

void note_signal(int /*signal*/)
{
}

// Only the program may hold the pipes once it is forked: their ends tell
// the caller that it runs, and what it writes.
void close_pipes(const LauncherPrepared &prepared)
{
    for (const int end :
         {prepared.report[0], prepared.report[1], prepared.output[0], prepared.output[1]})
        if (end >= 0)
            close(end);
}

// What a child forked in the namespace goes on to be.
enum class Stage { init, parent, program };

[[noreturn]] void go_on_as(Stage stage, const Launch &launch, const LauncherPrepared &prepared);

// Forks the child that goes on as next, or gives up; then passes SIGTERM
// and SIGINT on to it, with SIGCONT so that a stopped one takes them, reaps
// whatever ends, and exits with the child's status once it ends. Every
// other signal stays blocked: a relay takes no part but this. The two have
// a handler all the same: pid 1 would not even be sent those it has none
// for.
[[noreturn]] void fork_and_relay(const Launch &launch, const LauncherPrepared &prepared, Stage next)
{
    sigset_t watched;
    (void)sigemptyset(&watched);
    struct sigaction noted {};
    noted.sa_handler = note_signal;
    for (const int signal : {SIGTERM, SIGINT, SIGCHLD}) {
        (void)sigaddset(&watched, signal);
        (void)sigaction(signal, &noted, nullptr);
    }
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t child = fork();
    if (child == 0)
        go_on_as(next, launch, prepared);
    if (child < 0)
        give_up(prepared.report[1], Step::fork, 126);
    close_pipes(prepared);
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
                _exit(launcher_status_code(status));
    }
}

// The init of the namespace, pid 1, makes a /proc of the namespace's own,
// in a mount namespace of its own so that the caller's /proc stays the
// machine's; the program's parent comes between it and the program, so
// that the program's parent is a live process and not pid 1, which some
// programs take for a sign that theirs has died.
[[noreturn]] void go_on_as(Stage stage, const Launch &launch, const LauncherPrepared &prepared)
{
    if (stage == Stage::program)
        set_up_and_exec(launch, prepared);
    if (stage == Stage::parent)
        fork_and_relay(launch, prepared, Stage::program);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        give_up(prepared.report[1], Step::mount_proc, 126);
    fork_and_relay(launch, prepared, Stage::parent);
}

// Runs the program in a PID namespace of its own, which this child enters,
// so that its caller's later children (such as the leak checker's) are not
// sent there. Written by hand: unshare --fork passes on neither SIGTERM nor
// SIGINT.
[[noreturn]] void run_contained(const Launch &launch, const LauncherPrepared &prepared)
{
    reset_dispositions();
    if (unshare(CLONE_NEWPID) != 0)
        give_up(prepared.report[1], Step::enter, 126);
    fork_and_relay(launch, prepared, Stage::init);
}

} // namespace

int launcher_status_code(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

LauncherSpawned launcher_spawn(const Launch &launch, std::string *why)
{
    LauncherPrepared prepared;
    if (launch.argv.empty()) {
        *why = "no program to start";
        return {};
    }
    if (!launcher_prepare(launch, &prepared, why))
        return {};
    sigset_t all;
    sigset_t before;
    (void)sigfillset(&all);
    (void)sigprocmask(SIG_SETMASK, &all, &before);
    const pid_t pid = fork();
    if (pid == 0 && launch.own_pid_namespace)
        run_contained(launch, prepared);
    if (pid == 0)
        set_up_and_exec(launch, prepared);
    if (pid < 0)
        launcher_fail(why, "cannot start " + launch.argv[0]);
    (void)sigprocmask(SIG_SETMASK, &before, nullptr);
    close(prepared.report[1]);
    if (prepared.output[1] >= 0)
        close(prepared.output[1]);
    if (pid > 0)
        return {pid, prepared.output[0], prepared.report[0]};
    close(prepared.report[0]);
    if (prepared.output[0] >= 0)
        close(prepared.output[0]);
    return {};
}

std::string launcher_take_report(const Launch &launch, int report)
{
    Failure failure{};
    ssize_t n = 0;
    while ((n = read(report, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report);
    if (n != static_cast<ssize_t>(sizeof failure))
        return "";
    std::string why;
    errno = failure.error;
    launcher_fail(&why, failed_step(launch, failure.step));
    return why;
}
