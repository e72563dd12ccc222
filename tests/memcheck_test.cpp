// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright 2026 the presslog and tracklog authors
// Both programs under valgrind's memcheck, from the start to the server's
// hang-up, by way of events, a short record and a window change: no memory
// error of their own. What the library does wrong is in valgrind.supp.
#include <csignal>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

class Memcheck : public Native {
protected:
    // Native skips these tests under an emulator, giving this reason.
    Memcheck() : Native("valgrind cannot follow the program")
    {
    }
};

// Valgrind slows start and exit, so reads and waits get 20000 ms instead of the default 5000.
constexpr int slow_ms = 20000;
// Valgrind's status on an error it reports; it differs from the programs' own status 1, so an exit
// of 1 means no memory error.
constexpr int memcheck_failed = 99;

std::string log_path()
{
    return private_folder() + "/memcheck.log";
}

Launch under_memcheck(const std::string &program, const std::vector<std::string> &args)
{
    Launch launch = console_launch(program, args);
    // Valgrind goes first in argv so it runs the program; --quiet keeps its report in the log
    // file, out of the output the test reads.
    launch.argv.insert(
        launch.argv.begin(),
        {"valgrind", "--quiet", "--error-exitcode=" + std::to_string(memcheck_failed),
         "--leak-check=full", "--errors-for-leak-kinds=definite,possible",
         std::string("--suppressions=") + VALGRIND_SUPPRESSIONS, "--log-file=" + log_path()});
    return launch;
}

std::string memcheck_log()
{
    // The log is removed once read, so it is shown only with a failing status.
    std::string text = file_text(log_path());
    (void)std::remove(log_path().c_str());
    return text;
}

void expect_clean_run(const std::string &program, const std::vector<std::string> &args)
{
    Server server;
    ASSERT_TRUE(make_server(&server));
    Child process = start_child(under_memcheck(program, args));
    ASSERT_TRUE(accept_client(server, process));
    const Gpm_Event events[] = {
        button_event(GPM_DOWN | GPM_SINGLE, GPM_B_LEFT, 0),
        button_event(GPM_DRAG, GPM_B_LEFT | GPM_B_RIGHT, 1),
        button_event(GPM_UP, GPM_B_LEFT, 2),
        motion_event(10, 4, 1, 0),
        motion_event(-3, 70, -12, 5),
    };
    for (const Gpm_Event &event : events)
        send_event(server, event);
    EXPECT_TRUE(stays_idle(server, process.launched.pid));
    signal_child(process, SIGWINCH);
    // Ten bytes of the first event make a short record, fewer than a whole Gpm_Event.
    EXPECT_TRUE(send_bytes(server.client, &events[0], 10));
    EXPECT_TRUE(stays_idle(server, process.launched.pid));
    // Closing the client is the server's hang-up; the program then reports the lost connection and
    // exits with 1.
    close(server.client);
    const std::string output = read_rest(process, slow_ms);
    EXPECT_NE(output.find("Connection to gpm lost\n"), std::string::npos) << output;
    EXPECT_EQ(wait_exit(process, slow_ms), 1) << memcheck_log();
}

TEST_F(Memcheck, PresslogOnItsOwnConsole)
{
    expect_clean_run(PRESSLOG, {});
}

TEST_F(Memcheck, PresslogOnANumberedConsole)
{
    expect_clean_run(PRESSLOG, {"3"});
}

TEST_F(Memcheck, TracklogOnItsOwnConsole)
{
    expect_clean_run(TRACKLOG, {});
}

TEST_F(Memcheck, TracklogOnANumberedConsole)
{
    expect_clean_run(TRACKLOG, {"3"});
}

TEST_F(Memcheck, StartupFailures)
{
    Server server;
    // Without a listener the program cannot connect and must fail at start.
    ASSERT_TRUE(make_server(&server, false));
    Child process = start_child(under_memcheck(PRESSLOG, {}));
    EXPECT_EQ(read_rest(process, slow_ms), "Cannot connect to gpm!\n");
    EXPECT_EQ(wait_exit(process, slow_ms), 1) << memcheck_log();

    Launch launch = under_memcheck(TRACKLOG, {});
    launch.term = "xterm";
    process = start_child(launch);
    // find, because the library's mouse-reporting sequences come before the refusal.
    EXPECT_NE(read_rest(process, slow_ms).find("I must be run on the console\n"),
              std::string::npos);
    EXPECT_EQ(wait_exit(process, slow_ms), 1) << memcheck_log();
}

} // namespace
