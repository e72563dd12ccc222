// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Generous, for programs started under valgrind.
constexpr int accept_timeout_ms = 20000;

std::vector<pid_t> started;

// A program left behind by a failed test would hold the test's standard
// error open, and the test runner would wait for it.
void kill_started()
{
    for (pid_t pid : started)
        kill(pid, SIGKILL);
}

void open_on(const char *path, int flags, int fd)
{
    const int opened = open(path, flags);
    if (opened < 0 || dup2(opened, fd) < 0)
        _exit(126);
    if (opened != fd)
        close(opened);
}

void open_many_descriptors(int last)
{
    const rlimit limit{static_cast<rlim_t>(last) + 64, static_cast<rlim_t>(last) + 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        _exit(125);
    for (int fd = 3; fd <= last; ++fd)
        open_on("/dev/null", O_RDONLY, fd);
}

[[noreturn]] void exec_program(const Launch &launch, int output_pipe)
{
    if (launch.input == Input::console_terminal)
        open_on("/dev/tty9", O_RDWR, STDIN_FILENO);
    else if (launch.input == Input::null)
        open_on("/dev/null", O_RDONLY, STDIN_FILENO);
    else
        close(STDIN_FILENO);
    if (launch.output == Output::pipe)
        dup2(output_pipe, STDOUT_FILENO);
    else if (launch.output == Output::full)
        open_on("/dev/full", O_WRONLY, STDOUT_FILENO);
    else
        close(STDOUT_FILENO);
    if (launch.open_descriptors_up_to > 2)
        open_many_descriptors(launch.open_descriptors_up_to);
    setenv("TERM", launch.term.c_str(), 1);
    // In the sanitizers' build a report ends the program at once, with a
    // status that none of ours has; elsewhere these are not read.
    setenv("ASAN_OPTIONS", "halt_on_error=1:exitcode=86", 0);
    setenv("UBSAN_OPTIONS", "halt_on_error=1:abort_on_error=1:print_stacktrace=1", 0);
    setenv("LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0", 0);
    if (!launch.environment.empty())
        putenv(const_cast<char *>(launch.environment.c_str()));
    std::vector<std::string> words = launch.wrapper;
    words.push_back(launch.program);
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    std::vector<char *> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](std::string &word) { return word.data(); });
    execvp(argv[0], argv.data());
    _exit(127);
}

// CPU ticks, reads and writes so far: all stay the same while it sleeps.
std::string activity(pid_t pid)
{
    std::ifstream io_file("/proc/" + std::to_string(pid) + "/io");
    std::string calls = std::to_string(standin_client_cpu_ticks(pid));
    for (std::string line; std::getline(io_file, line);)
        if (line.rfind("syscr", 0) == 0 || line.rfind("syscw", 0) == 0)
            calls += " " + line;
    return calls;
}

} // namespace

Launch launch_of(const std::string &program, const std::vector<std::string> &args, Input input)
{
    Launch launch;
    launch.program = program;
    launch.args = args;
    launch.input = input;
    return launch;
}

Server make_server(bool listening)
{
    Server server;
    if (!standin_enter_world())
        ADD_FAILURE() << "cannot make a private /dev";
    server.terminal = standin_add_console_terminal(terminal_console);
    for (int number : {3, 5, 12})
        standin_add_console_file(number);
    if (listening)
        server.listener = standin_listen();
    return server;
}

Process start(const Launch &launch)
{
    int pipe_ends[2] = {-1, -1};
    if (pipe2(pipe_ends, O_CLOEXEC) != 0)
        ADD_FAILURE() << "no pipe";
    Process process;
    process.pid = fork();
    if (process.pid == 0)
        exec_program(launch, pipe_ends[1]);
    if (started.empty() && std::atexit(kill_started) != 0)
        ADD_FAILURE() << "cannot arrange to stop the programs at exit";
    started.push_back(process.pid);
    close(pipe_ends[1]);
    process.output = pipe_ends[0];
    return process;
}

bool start_watch(Watch &watch, const Launch &launch)
{
    watch.server = make_server();
    watch.process = start(launch);
    return accept_client(watch.server);
}

bool accept_client(Server &server)
{
    server.client = standin_accept(server.listener, accept_timeout_ms);
    return server.client >= 0 &&
           standin_read_request(server.client, &server.request, accept_timeout_ms);
}

Gpm_Event button_event(int type, int buttons, int clicks)
{
    Gpm_Event event{};
    event.type = static_cast<Gpm_Etype>(type);
    event.buttons = static_cast<unsigned char>(buttons);
    event.clicks = clicks;
    return event;
}

Gpm_Event motion_event(int x, int y, int dx, int dy)
{
    Gpm_Event event{};
    event.type = GPM_MOVE;
    event.x = static_cast<short>(x);
    event.y = static_cast<short>(y);
    event.dx = static_cast<short>(dx);
    event.dy = static_cast<short>(dy);
    return event;
}

void send_event(const Server &server, const Gpm_Event &event)
{
    EXPECT_TRUE(standin_send_event(server.client, event));
}

std::string read_line(Process &process, int timeout_ms)
{
    for (;;) {
        const std::size_t newline = process.pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = process.pending.substr(0, newline);
            process.pending.erase(0, newline + 1);
            return line;
        }
        pollfd watched{process.output, POLLIN, 0};
        if (poll(&watched, 1, timeout_ms) <= 0)
            return "<timeout>";
        char bytes[4096];
        const ssize_t n = read(process.output, bytes, sizeof bytes);
        if (n <= 0)
            return "<end>";
        process.pending.append(bytes, static_cast<std::size_t>(n));
    }
}

std::string read_lines(Process &process, int count)
{
    std::string lines;
    for (int line = 0; line < count; ++line)
        lines += read_line(process) + "\n";
    return lines;
}

std::string read_rest(Process &process, int timeout_ms)
{
    for (;;) {
        pollfd watched{process.output, POLLIN, 0};
        if (poll(&watched, 1, timeout_ms) <= 0)
            return process.pending + "<timeout>";
        char bytes[4096];
        const ssize_t n = read(process.output, bytes, sizeof bytes);
        if (n <= 0)
            break;
        process.pending.append(bytes, static_cast<std::size_t>(n));
    }
    std::string rest;
    rest.swap(process.pending);
    return rest;
}

int wait_exit(Process &process, int timeout_ms)
{
    int status = 0;
    for (int waited = 0; waitpid(process.pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited >= timeout_ms) {
            kill(process.pid, SIGKILL);
            waitpid(process.pid, &status, 0);
            process.pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    process.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void stop(Process &process)
{
    if (process.pid > 0) {
        kill(process.pid, SIGTERM);
        wait_exit(process);
    }
}

bool wait_until_blocked(pid_t pid)
{
    for (int tries = 0; tries < 500; ++tries) {
        if (standin_client_waits(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool stays_idle(const Server &server, pid_t pid)
{
    // First the program must have read all that was sent; then a quiet
    // spell shows that it sleeps. A spinning program never has one.
    int unread = 1;
    for (int tries = 0; tries < 500 && unread > 0; ++tries) {
        if (ioctl(server.client, SIOCOUTQ, &unread) != 0)
            return false;
        if (unread > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int tries = 0; tries < 5; ++tries) {
        const std::string before = activity(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (activity(pid) == before && wait_until_blocked(pid))
            return true;
    }
    return false;
}

bool parse_stamp(const std::string &line, Stamp *stamp)
{
    constexpr const char *between = "] delta: ";
    const char *text = line.c_str();
    if (*text != '[')
        return false;
    char *end = nullptr;
    stamp->time = std::strtoll(text + 1, &end, 10);
    if (end == text + 1 || std::strncmp(end, between, std::strlen(between)) != 0)
        return false;
    const char *delta = end + std::strlen(between);
    stamp->delta = std::strtoll(delta, &end, 10);
    if (end == delta || *end != 's')
        return false;
    stamp->detail = end + 1;
    return true;
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
