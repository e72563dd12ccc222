// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// What goes wrong for gpm-standin itself, and a connection that says
// nothing: each is told as what it is, and nothing spins or hangs. And
// what it leaves to its children: no handler of its own.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "standin_run.h"

namespace {

// Under an emulator, the emulator's own descriptors share the limit, and
// its own files are opened under it.
class Trouble : public Native {
protected:
    Trouble() : Native("the emulator's own descriptors share gpm-standin's limit")
    {
    }
};

// The lowest descriptor the process has free: with its limit there, it
// can open nothing more.
int lowest_free_descriptor(pid_t pid)
{
    int fd = 0;
    while (access(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(), F_OK) ==
           0)
        ++fd;
    return fd;
}

bool limit_descriptors(pid_t pid, int most)
{
    const rlimit limit{static_cast<rlim_t>(most), static_cast<rlim_t>(most)};
    rlimit before{};
    return prlimit(pid, RLIMIT_NOFILE, &limit, &before) == 0;
}

// What the test does to gpm-standin once its command is ready.
enum class Act { none, run_out_of_descriptors, fail_its_wait };

struct TroubleRow {
    const char *what;
    std::vector<std::string> options;
    std::string session;
    // By /bin/sh -c, with the client as $0, a FIFO as $1 and presslog as $2.
    std::string command;
    Act act;
    std::string output;
};

const std::string press_then_far = "0 down left 1 1 0 0 0\n3600 down left 1 1 0 0 0\n";
const std::string ready = "echo ready; read go < \"$1\"; ";

const TroubleRow trouble_rows[] = {
    // With no descriptor to take a connection on, it says so, and tries
    // again a while later rather than at once, over and over.
    {"descriptors run out",
     {"--connect", "0.5"},
     press_then_far,
     ready + "exec \"$0\" open 14 0 0 0xffff read 1",
     Act::run_out_of_descriptors,
     "ready\n" + note("cannot accept on /dev/gpmctl: Too many open files; tried again") +
         note("no program connected within 0.5 seconds; stopped /bin/sh") + "status 1"},
    {"its wait fails",
     {},
     press_then_far,
     ready,
     Act::fail_its_wait,
     "ready\n" + note("cannot wait for the command and its programs: Invalid argument") +
         "status 1"},
    // A program that asks for another console connected, but not for the
    // events that wait.
    {"a program asks for another console",
     {"--connect", "0.3"},
     press_then_far,
     "touch /dev/tty3; exec \"$2\" 3 2> /dev/null",
     Act::none,
     std::string(presslog_legend) +
         connected("presslog",
                   "events 0x000e, default 0xfeff, modifiers 0x0000 to 0xffff, console 3") +
         counted(2, 0, 0, "stopped /bin/sh") +
         note("no program asked for the events of console 1 within 0.3 seconds while events "
              "waited") +
         "status 1"},
    // Dropped at its time, though nothing else is due for an hour.
    {"a connection sends half a request",
     {"--connect", "0.3"},
     press_then_far,
     "\"$0\" name one open 14 0 0 0xffff read 1; exec \"$0\" name two silent 5",
     Act::none,
     "one: type 4, buttons 4, x 1, y 1, modifiers 0\ntwo: dropped\n" +
         connected("one", "events 0x000e, default 0x0000, modifiers 0x0000 to 0xffff, console 1") +
         note("two sent no whole request within 0.3 seconds; dropped") +
         counted(2, 1, 0, "/bin/sh ended by itself, with status 0") + "status 1"},
};

void act_on(Act act, const Child &standin, const std::string &fifo)
{
    const pid_t pid = standin.launched.pid;
    // Once it waits, it holds no descriptor for a moment only, such as the
    // pipe that told it that its command runs.
    EXPECT_TRUE(wait_until_blocked(pid, 20000));
    if (act == Act::run_out_of_descriptors) {
        EXPECT_TRUE(limit_descriptors(pid, lowest_free_descriptor(pid)));
    }
    if (act == Act::fail_its_wait) {
        // Fewer than it waits on: the next wait fails.
        EXPECT_TRUE(limit_descriptors(pid, 4));
        signal_child(standin, SIGWINCH);
        return;
    }
    std::FILE *go = std::fopen(fifo.c_str(), "w");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(std::fclose(go), 0);
}

// How many times it tried again depends on the machine's pace.
std::string uncounted(const std::string &output)
{
    return std::regex_replace(output, std::regex(R"( \(\d+ times\))"), "");
}

TEST_F(Trouble, IsToldAsWhatItIs)
{
    const std::string fifo = private_folder() + "/go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const TroubleRow &row : trouble_rows) {
        std::vector<std::string> argv = {GPM_STANDIN};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.insert(argv.end(), {session_file(row.session), "/bin/sh", "-c", row.command,
                                 GPM_CLIENT, fifo, PRESSLOG});
        Launch launch;
        launch.argv = argv;
        launch.input = LaunchInput::null;
        launch.errors = LaunchErrors::to_output;
        // In the sanitizers' build, the leak checker would need the
        // descriptors that a row takes away.
        launch.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        Child standin = start_child(launch);
        std::string output;
        if (row.act != Act::none) {
            output = read_line(standin, 20000) + "\n";
            act_on(row.act, standin, fifo);
        }
        output += read_rest(standin, 20000);
        output += "status " + std::to_string(wait_exit(standin, 20000));
        EXPECT_EQ(uncounted(output), row.output) << row.what;
    }
}

// The processes between gpm-standin and its command only pass SIGTERM and
// SIGINT on, and reap: they catch those and SIGCHLD, and nothing of
// gpm-standin's, such as its SIGHUP and SIGWINCH.
class Children : public Native {
protected:
    Children() : Native("the emulator's own handlers are those /proc shows")
    {
    }
};

std::string caught_by(pid_t pid)
{
    return proc_field(pid, "status", "SigCgt:\t");
}

pid_t child_of(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    return static_cast<pid_t>(std::strtol(file_text(path + "/children").c_str(), nullptr, 10));
}

std::string mask_of(std::initializer_list<int> signals)
{
    const unsigned long long mask = std::accumulate(
        signals.begin(), signals.end(), 0ULL,
        [](unsigned long long sum, int signal) { return sum | 1ULL << (signal - 1); });
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", mask);
    return text;
}

TEST_F(Children, TakeNoHandlerOfGpmStandins)
{
    Launch launch;
    launch.argv = {GPM_STANDIN, session_file("0 move - 1 1 0 0 0\n3600 move - 1 1 0 0 0\n"),
                   TRACKLOG};
    launch.input = LaunchInput::null;
    Child standin = start_child(launch);
    ASSERT_NE(read_line(standin, 20000).find("dx= 0"), std::string::npos);
    std::string seen;
    const std::string relay = mask_of({SIGINT, SIGTERM, SIGCHLD});
    pid_t pid = standin.launched.pid;
    for (const char *role : {"relay", "init", "parent"}) {
        pid = child_of(pid);
        seen += std::string(role) + " " + caught_by(pid) + "\n";
    }
    EXPECT_EQ(seen, "relay " + relay + "\ninit " + relay + "\nparent " + relay + "\n");
    EXPECT_EQ(stop_child(standin, 20000), 128 + SIGTERM);
}

} // namespace
