// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// A client of the library that does what its arguments say, one step
// after another, and writes a line for each event it reads, so that a test
// can hold a connection in every way a program may:
//   name NAME              call itself NAME (the stand-in's notes use it)
//   open EVENTS DEFAULT MIN MAX   Gpm_Open with these masks; a second
//                          open is a second subscription on the connection
//   close                  Gpm_Close: back to the one before, or hang up
//   read N                 read N events, writing "NAME: type T, buttons B,
//                          x X, y Y, modifiers M" for each
//   pause MS               sleep
//   keys                   read a line of standard input, and write it
//   raw BYTES PID CONSOLE  connect without the library, send the first
//                          BYTES of a request for every event, and hang up
//   silent BYTES           the same, for console 1, but wait until the
//                          stand-in hangs up, and write "NAME: dropped"
//   again N EVENTS DEFAULT MIN MAX   N times a second open with these
//                          masks and its close: a request after request
//   spawn STEP... ;        run these steps in a new gpm_client, and wait
//                          for it, as an editor runs a shell command
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <gpm.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string name = "gpm_client";

[[noreturn]] void fail(const char *what)
{
    std::printf("%s: %s failed\n", name.c_str(), what);
    std::exit(1);
}

unsigned short mask(const char *text)
{
    return static_cast<unsigned short>(std::strtoul(text, nullptr, 0));
}

void read_events(long count)
{
    for (long read = 0; read < count; ++read) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(gpm_fd, &readable);
        Gpm_Event event{};
        if (select(gpm_fd + 1, &readable, nullptr, nullptr, nullptr) < 0 ||
            Gpm_GetEvent(&event) <= 0)
            fail("read");
        std::printf("%s: type %d, buttons %d, x %d, y %d, modifiers %d\n", name.c_str(),
                    static_cast<int>(event.type), event.buttons, event.x, event.y, event.modifiers);
    }
}

void open_connection(char **masks)
{
    Gpm_Connect request{};
    request.eventMask = mask(masks[0]);
    request.defaultMask = mask(masks[1]);
    request.minMod = mask(masks[2]);
    request.maxMod = mask(masks[3]);
    if (Gpm_Open(&request, 0) == -1 || gpm_fd < 0)
        fail("open");
}

void pause_for(long ms)
{
    const timespec pause{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&pause, nullptr);
}

// What no program that uses the library sends: a request cut short, or
// one that the library sends only to ask for other things than events.
int send_raw(long bytes, const char *pid, const char *console)
{
    Gpm_Connect request{};
    request.eventMask = 0xffff;
    request.maxMod = 0xffff;
    request.pid = static_cast<int>(std::strtol(pid, nullptr, 10));
    request.vc = static_cast<int>(std::strtol(console, nullptr, 10));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/gpmctl");
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    if (server < 0 ||
        connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        write(server, &request, static_cast<std::size_t>(bytes)) != bytes)
        fail("raw");
    return server;
}

void wait_to_be_dropped(long bytes)
{
    const int server = send_raw(bytes, std::to_string(getpid()).c_str(), "1");
    char byte = 0;
    while (read(server, &byte, 1) > 0) {
    }
    std::printf("%s: dropped\n", name.c_str());
    close(server);
}

void ask_again(char **masks)
{
    for (long time = std::strtol(masks[0], nullptr, 10); time > 0; --time) {
        open_connection(masks + 1);
        (void)Gpm_Close(); // what it returns tells nothing
    }
}

void read_keys()
{
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        fail("keys");
    std::printf("%s: keys %s", name.c_str(), line);
}

// Runs the steps up to ";" in a new gpm_client, waits for it, and returns
// the step after them. Not a fork alone: that would share this one's
// connection, not make its own.
char **spawn(char **step)
{
    char **end = step;
    while (*end != nullptr && std::strcmp(*end, ";") != 0)
        ++end;
    (void)std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        *end = nullptr;
        *--step = const_cast<char *>("gpm_client");
        execv("/proc/self/exe", step);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0)
        fail("spawn");
    return *end == nullptr ? end : end + 1;
}

void set_name(char **words)
{
    name = words[0];
    (void)prctl(PR_SET_NAME, name.c_str());
}

void run_read(char **words)
{
    read_events(std::strtol(words[0], nullptr, 10));
}

void run_pause(char **words)
{
    pause_for(std::strtol(words[0], nullptr, 10));
}

void run_close(char ** /*words*/)
{
    (void)Gpm_Close(); // what it returns tells nothing
}

void run_raw(char **words)
{
    close(send_raw(std::strtol(words[0], nullptr, 10), words[1], words[2]));
}

void run_silent(char **words)
{
    wait_to_be_dropped(std::strtol(words[0], nullptr, 10));
}

void run_keys(char ** /*words*/)
{
    read_keys();
}

// Each step, and the words it takes after its own.
constexpr struct {
    const char *word;
    int takes;
    void (*run)(char **words);
} steps[] = {
    {"name", 1, set_name},     {"open", 4, open_connection}, {"read", 1, run_read},
    {"pause", 1, run_pause},   {"close", 0, run_close},      {"raw", 3, run_raw},
    {"silent", 1, run_silent}, {"again", 5, ask_again},      {"keys", 0, run_keys},
};

char **run_step(char **step)
{
    const std::string word = *step++;
    if (word == "spawn")
        return spawn(step);
    for (const auto &known : steps) {
        if (word != known.word)
            continue;
        for (int i = 0; i < known.takes; ++i)
            if (step[i] == nullptr)
                fail(word.c_str());
        known.run(step);
        return step + known.takes;
    }
    fail(word.c_str());
}

char **run_steps(char **step)
{
    while (*step != nullptr)
        step = run_step(step);
    return step;
}

} // namespace

int main(int /*argc*/, char **argv)
{
    // Every line reaches the test as soon as it is written.
    (void)std::setvbuf(stdout, nullptr, _IOLBF, 0);
    run_steps(argv + 1);
    return 0;
}
